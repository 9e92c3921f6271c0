#ifndef PLATFORM_ROAMING_FOLDER_H_
#define PLATFORM_ROAMING_FOLDER_H_

#include <boost/filesystem/path.hpp>

namespace platform {

// The user's application-data folder: $XDG_DATA_HOME when set and absolute, else
// $HOME/.local/share. An empty path when neither can be had. Any thread; the folder is not created.
boost::filesystem::path RoamingAppDataFolder();

}  // namespace platform

#endif  // PLATFORM_ROAMING_FOLDER_H_
