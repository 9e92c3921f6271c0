#ifndef PLATFORM_EXECUTE_PERMISSION_H_
#define PLATFORM_EXECUTE_PERMISSION_H_

#include <string>

#include <boost/filesystem/path.hpp>

namespace platform {

// Lets the regular file at `path` be run. Linux: when its owner cannot execute it, execute
// permission is added wherever the file grants read permission, as the umask allowed when the file
// was made (0644 becomes 0755, 0600 becomes 0700); anything but a regular file is left alone.
// Windows: nothing to do, a program is run by its name's extension. False with `*error` set when
// the system refuses the change. Any thread.
bool GrantExecutePermission(const boost::filesystem::path& path, std::string* error);

}  // namespace platform

#endif  // PLATFORM_EXECUTE_PERMISSION_H_
