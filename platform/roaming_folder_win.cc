/*
 * Asks the shell for the folder and reports a failed lookup as an empty path.
 */
#include "platform/roaming_folder.h"

#include <windows.h>

#include <shlobj.h>

namespace platform {

boost::filesystem::path RoamingAppDataFolder() {
  wchar_t buffer[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_APPDATA, FALSE))
    return {};
  return boost::filesystem::path(buffer);
}

}  // namespace platform
