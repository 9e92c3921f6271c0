#include "platform/file_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace platform {

FileMapping::~FileMapping() {
  unmap();
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
  if (this != &other) {
    unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool FileMapping::map(const File& file, uint64_t size, bool writable, std::string* error) {
  unmap();
  if (size == 0)
    return true;
  if (size > std::numeric_limits<size_t>::max()) {
    *error = "the file is larger than the address space";
    return false;
  }
  void* data = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | (writable ? PROT_WRITE : 0),
                      MAP_SHARED, file.native(), 0);
  if (data == MAP_FAILED) {
    *error = std::strerror(errno);
    return false;
  }
  // Read and written front to back: the system may read ahead and drop what is behind.
  ::madvise(data, static_cast<size_t>(size), MADV_SEQUENTIAL);
  data_ = static_cast<uint8_t*>(data);
  size_ = static_cast<size_t>(size);
  return true;
}

bool FileMapping::flush(std::string* error) {
  if (size_ == 0 || ::msync(data_, size_, MS_SYNC) == 0)
    return true;
  *error = std::strerror(errno);
  return false;
}

void FileMapping::unmap() {
  if (size_ > 0)
    ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

bool SetFileSize(const File& file, uint64_t size) {
  if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    return false;
  return ::ftruncate(file.native(), static_cast<off_t>(size)) == 0;
}

}  // namespace platform
