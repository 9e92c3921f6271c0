#include "platform/file_io.h"

#include <utility>

// What File does the same way on every system; the opening, reading, writing and closing are in
// file_io_linux.cc and file_io_win.cc.

namespace platform {

File::~File() {
  close();
}

File::File(File&& other) noexcept : native_(std::exchange(other.native_, kInvalidNativeFile)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, kInvalidNativeFile);
  }
  return *this;
}

}  // namespace platform
