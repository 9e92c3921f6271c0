#include "platform/executable_path.h"

#include <unistd.h>

#include <string>

namespace platform {

boost::filesystem::path ExecutablePath() {
  // readlink does not say whether it cut the name; a result that fills the buffer may have been
  // cut, so the buffer doubles until the result is shorter than it.
  std::string buffer(520, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0)
      return {};
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      return boost::filesystem::path(buffer);
    }
    buffer.assign(buffer.size() * 2, '\0');
  }
}

}  // namespace platform
