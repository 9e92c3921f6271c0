/*
 * Maps a whole regular file for reading with mmap and unmaps it in the destructor; the descriptor
 * is closed before open returns, since a mapping does not need it.
 */
#include "service/mapped_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

MappedFile::~MappedFile() {
  if (data_)
    ::munmap(data_, size_);
}

bool MappedFile::open(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = path + ": not a regular file";
    ::close(fd);
    return false;
  }
  size_ = static_cast<size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file succeeds with data_ still null and bytes()
  // empty.
  if (size_ > 0) {
    void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
      *error = path + ": cannot be mapped: " + std::strerror(errno);
      size_ = 0;
      ::close(fd);
      return false;
    }
    // Compression reads each byte in order, and a patch's prefix mostly in order too.
    ::madvise(data, size_, MADV_SEQUENTIAL);
    data_ = data;
  }
  ::close(fd);
  return true;
}
