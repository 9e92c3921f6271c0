#ifndef PLATFORM_WRITE_ALL_H_
#define PLATFORM_WRITE_ALL_H_

#include <cstddef>

#include "platform/file_io.h"

namespace platform {

// Writes all `size` bytes to the open file `fd` (a descriptor, a HANDLE on Windows), going on after
// short writes and signal interruptions. False when the system refuses a write (a full disk, say).
// Any thread; on Linux a thread that writes more than 256 KiB at once keeps a 256 KiB buffer for
// the rest of its life.
bool WriteAll(NativeFile fd, const void* data, size_t size);

}  // namespace platform

#endif  // PLATFORM_WRITE_ALL_H_
