#ifndef PLATFORM_ROAMING_FOLDER_H_
#define PLATFORM_ROAMING_FOLDER_H_

#include <boost/filesystem/path.hpp>

namespace platform {

// The user's application-data folder. Linux: $XDG_DATA_HOME when set and absolute, else
// $HOME/.local/share. Windows: the roaming application-data folder the shell names
// (CSIDL_APPDATA). An empty path when there is none. Any thread; the folder is not created.
boost::filesystem::path RoamingAppDataFolder();

}  // namespace platform

#endif  // PLATFORM_ROAMING_FOLDER_H_
