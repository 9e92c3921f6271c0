#include "updater/tasks/player_permissions.h"

#include "app/core/folders.h"
#include "diagnostics/log_record.h"
#include "platform/execute_permission.h"
#include "platform/path_text.h"

namespace updater::tasks {

bool IsPlayerFile(const boost::filesystem::path& installFolder, const std::string& filename) {
  // Both sides are normalised as text, without looking at the disk, so "lib/./x" and "lib/x"
  // compare equal.
  return (installFolder / boost::filesystem::path(filename)).lexically_normal() ==
         GetPlayerPath(installFolder).lexically_normal();
}

void MakePlayerExecutable(const boost::filesystem::path& path) {
  std::string error;
  if (!platform::GrantExecutePermission(path, &error)) {
    LOG_WARNING("updater::tasks::MakePlayerExecutable")
        << "Cannot make " << platform::PathText(path) << " executable: " << error;
  }
}

}  // namespace updater::tasks
