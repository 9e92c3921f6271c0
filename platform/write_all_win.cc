#include "platform/write_all.h"

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {
// The most one WriteFile call is given (its count is 32 bits).
constexpr size_t kMaxWriteSize = 1u << 30;
}  // namespace

bool WriteAll(NativeFile fd, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(fd, next, static_cast<DWORD>(std::min(size, kMaxWriteSize)), &written,
                   nullptr) ||
        written == 0)
      return false;
    next += written;
    size -= written;
  }
  return true;
}

}  // namespace platform
