/*
 * Adds execute bits to a regular file whose owner lacks them, derived from its read bits.
 */
#include "platform/execute_permission.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool GrantExecutePermission(const boost::filesystem::path& path, std::string* error) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      (status.st_mode & S_IXUSR) != 0)
    return true;
  const mode_t mode = status.st_mode & 07777;
  // Read bits shifted right by two are the execute bits: 0640 gives 0440 >> 2 = 0110, so the file
  // becomes 0750.
  if (::chmod(path.c_str(), mode | ((mode & 0444) >> 2)) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace platform
