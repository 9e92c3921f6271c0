#include "platform/roaming_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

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

bool CreateRoamingAppDataFolder(const boost::filesystem::path& folder) {
  if (folder.empty())
    return false;
  struct stat status {};
  // The missing folders, from `folder` up to the first that exists.
  std::vector<boost::filesystem::path> missing;
  for (boost::filesystem::path at = folder; !at.empty() && ::stat(at.c_str(), &status) != 0;
       at = at.parent_path()) {
    if (errno != ENOENT)
      return false;
    missing.push_back(at);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
      return false;
  }
  return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace platform
