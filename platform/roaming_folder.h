#ifndef PLATFORM_ROAMING_FOLDER_H_
#define PLATFORM_ROAMING_FOLDER_H_

#include <boost/filesystem/path.hpp>

namespace platform {

// The user's application-data folder. Linux: $XDG_DATA_HOME when set and absolute, else
// $HOME/.local/share. Windows: the roaming application-data folder the shell names
// (CSIDL_APPDATA). An empty path when there is none. Any thread; the folder is not created.
boost::filesystem::path RoamingAppDataFolder();

// Makes `folder` (RoamingAppDataFolder's) where it is missing, with every missing folder above it:
// a new account that never ran a desktop session has no ~/.local/share. Linux: each folder made
// gets mode 0700, as the XDG base directory rules ask of a missing data folder. Windows: each takes
// the access rules of its parent. True when `folder` is a folder afterwards. Any thread; another
// process making the same folders at the same time is no failure.
bool CreateRoamingAppDataFolder(const boost::filesystem::path& folder);

}  // namespace platform

#endif  // PLATFORM_ROAMING_FOLDER_H_
