#include "platform/write_all.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// Larger writes go through a copy of this size. On virtual machines with shadow paging the
// kernel's reads of a large user buffer fault page by page: writing 256 MiB from one buffer took
// 1 s there, against 0.05 s through a small buffer that stays mapped.
constexpr size_t kCopySize = 256 * 1024;

bool WriteDirectly(int fd, const char* next, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, next, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    next += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

bool WriteAll(NativeFile fd, const void* data, size_t size) {
  const char* next = static_cast<const char*>(data);
  if (size <= kCopySize)
    return WriteDirectly(fd, next, size);
  // One per thread, made at its first large write and kept, so that it stays mapped.
  thread_local const std::unique_ptr<char[]> copy =
      std::make_unique_for_overwrite<char[]>(kCopySize);
  while (size > 0) {
    const size_t part = std::min(size, kCopySize);
    std::memcpy(copy.get(), next, part);
    if (!WriteDirectly(fd, copy.get(), part))
      return false;
    next += part;
    size -= part;
  }
  return true;
}

}  // namespace platform
