#include "app/core/folders.h"

#include "diagnostics/log_record.h"
#include "platform/executable_path.h"
#include "platform/file_io.h"
#include "platform/path_text.h"
#include "platform/roaming_folder.h"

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
  // Other processes may read and write the file meanwhile (on Windows it is shared so).
  platform::FileOpenOptions options;
  options.access = platform::FileAccess::kWrite;
  options.creation = platform::FileCreation::kCreateOrTruncate;
  options.permissions = 0644;
  platform::FileOpenError error;
  platform::File file = platform::OpenFile(path, options, &error);
  if (!file.isOpen()) {
    LOG_WARNING("writeFile") << "Failed to open file " << platform::PathText(path);
    return false;
  }
  // A short write (a full disk) must not pass for a stored file: the caller would move a truncated
  // file into place.
  bool written = size <= 0 || file.writeAll(data, static_cast<size_t>(size));
  written = file.close() && written;
  if (!written) {
    LOG_WARNING("writeFile") << "Failed to write file " << platform::PathText(path);
    return false;
  }
  return true;
}
