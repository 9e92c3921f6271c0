#include "app/core/folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "diagnostics/log_record.h"
#include "platform/executable_path.h"
#include "platform/roaming_folder.h"
#include "platform/write_all.h"

boost::filesystem::path GetExecutablePath() {
  return platform::ExecutablePath();
}

boost::filesystem::path GetProgramFolder() {
  return GetExecutablePath().parent_path();
}

boost::filesystem::path GetLibFolder(const boost::filesystem::path& folder) {
  return folder / kLibFolderName;
}

boost::filesystem::path GetPlayerPath(const boost::filesystem::path& folder) {
  return GetLibFolder(folder) / kPlayerExecutableName;
}

boost::filesystem::path GetRoamingFolder() {
  return (platform::RoamingAppDataFolder() / kRoamingFolderName).parent_path();
}

bool writeFile(const boost::filesystem::path& path, const void* data, int size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    LOG_WARNING("writeFile") << "Failed to open file " << path.string();
    return false;
  }
  // A short write (a full disk) must not pass for a stored file: the caller would move a truncated
  // file into place.
  bool written = size <= 0 || platform::WriteAll(fd, data, static_cast<size_t>(size));
  written = (::close(fd) == 0) && written;
  if (!written) {
    LOG_WARNING("writeFile") << "Failed to write file " << path.string();
    return false;
  }
  return true;
}
