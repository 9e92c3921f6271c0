#ifndef PLATFORM_EXECUTABLE_PATH_H_
#define PLATFORM_EXECUTABLE_PATH_H_

#include <boost/filesystem/path.hpp>

namespace platform {

// Full path of the running executable, however long. Any thread. Empty if the system cannot tell.
boost::filesystem::path ExecutablePath();

}  // namespace platform

#endif  // PLATFORM_EXECUTABLE_PATH_H_
