#include "updater/tasks/player_permissions.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/core/folders.h"
#include "diagnostics/log_record.h"

namespace updater::tasks {

bool IsPlayerFile(const boost::filesystem::path& installFolder, const std::string& filename) {
  return (installFolder / boost::filesystem::path(filename)).lexically_normal() ==
         GetPlayerPath(installFolder).lexically_normal();
}

void MakePlayerExecutable(const boost::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      (status.st_mode & S_IXUSR) != 0)
    return;
  const mode_t mode = status.st_mode & 07777;
  if (::chmod(path.c_str(), mode | ((mode & 0444) >> 2)) != 0) {
    LOG_WARNING("updater::tasks::MakePlayerExecutable")
        << "Cannot make " << path.string() << " executable: " << std::strerror(errno);
  }
}

}  // namespace updater::tasks
