#include "platform/roaming_folder.h"

#include <windows.h>

#include <shlobj.h>

#include <vector>

namespace platform {

boost::filesystem::path RoamingAppDataFolder() {
  wchar_t buffer[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_APPDATA, FALSE))
    return {};
  return boost::filesystem::path(buffer);
}

bool CreateRoamingAppDataFolder(const boost::filesystem::path& folder) {
  if (folder.empty())
    return false;
  // The missing folders, from `folder` up to the first that exists.
  std::vector<boost::filesystem::path> missing;
  for (boost::filesystem::path at = folder;
       !at.empty() && GetFileAttributesW(at.c_str()) == INVALID_FILE_ATTRIBUTES;
       at = at.parent_path()) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
      return false;
    missing.push_back(at);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!CreateDirectoryW(it->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace platform
