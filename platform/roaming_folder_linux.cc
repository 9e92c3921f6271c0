/*
 * Works the folder out from environment variables alone, without looking at the disk.
 */
#include "platform/roaming_folder.h"

#include <cstdlib>

namespace platform {

boost::filesystem::path RoamingAppDataFolder() {
  if (const char* data_home = std::getenv("XDG_DATA_HOME")) {
    boost::filesystem::path path(data_home);
    // An empty or relative value is passed over and HOME decides.
    if (path.is_absolute())
      return path;
  }
  if (const char* home = std::getenv("HOME"); home && *home)
    return boost::filesystem::path(home) / ".local" / "share";
  return {};
}

}  // namespace platform
