#ifndef PLATFORM_MODULE_FOLDER_H_
#define PLATFORM_MODULE_FOLDER_H_

#include <boost/filesystem/path.hpp>

namespace platform {

// The folder that CORVANTA_MODULE_FOLDER names for the optional modules, in place of the
// program's own folders: the environment's value, else the built-in one. Empty when neither names
// an absolute folder: a relative one would be the current folder's, and is not used. Any thread.
boost::filesystem::path ReadModuleFolder();

}  // namespace platform

#endif  // PLATFORM_MODULE_FOLDER_H_
