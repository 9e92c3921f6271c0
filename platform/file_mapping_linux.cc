#include "platform/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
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

namespace {

// The rest of `from`, from where it stands, appended to `to`; copies in the kernel where it can.
bool CopyRest(int from, int to, std::string* error) {
  bool kernelCopies = true;
  for (;;) {
    if (kernelCopies) {
      const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size_t{1} << 30, 0);
      if (copied == 0)
        return true;
      if (copied > 0)
        continue;
      if (errno == EINTR)
        continue;
      // A kernel or file system that cannot copy between these two: the bytes go through here.
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
        *error = std::strerror(errno);
        return false;
      }
      kernelCopies = false;
    }
    constexpr size_t kBufferSize = size_t{1} << 20;
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    for (;;) {
      const ssize_t got = ::read(from, buffer.get(), kBufferSize);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0) {
        if (got < 0)
          *error = std::strerror(errno);
        return got == 0;
      }
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = ::write(to, buffer.get() + done, static_cast<size_t>(got - done));
        if (put < 0 && errno == EINTR)
          continue;
        if (put <= 0) {
          *error = put < 0 ? std::strerror(errno) : "nothing written";
          return false;
        }
        done += put;
      }
    }
  }
}

}  // namespace

bool MapPrivateCopy(const File& file,
                    const boost::filesystem::path& folder,
                    const std::string& scratchName,
                    FileMapping* mapping,
                    std::string* error) {
  int copy = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (copy < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    const boost::filesystem::path scratch = folder / scratchName;
    copy = ::open(scratch.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, 0600);
    if (copy >= 0)
      ::unlink(scratch.c_str());
  }
  if (copy < 0) {
    *error = std::string("no copy can be made: ") + std::strerror(errno);
    return false;
  }
  const File held(copy);
  // From the first byte, wherever an earlier reader left the position.
  if (::lseek(file.native(), 0, SEEK_SET) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (!CopyRest(file.native(), copy, error))
    return false;
  struct stat copied {};
  if (::fstat(copy, &copied) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  // The mapping keeps the unnamed file for as long as it lasts; the descriptor is not needed.
  return mapping->map(held, static_cast<uint64_t>(copied.st_size), false, error);
}

bool SetFileSize(const File& file, uint64_t size) {
  if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
    return false;
  if (::ftruncate(file.native(), static_cast<off_t>(size)) != 0)
    return false;
  if (size == 0)
    return true;
  // Returns the error rather than setting errno.
  const int error = ::posix_fallocate(file.native(), 0, static_cast<off_t>(size));
  if (error == 0)
    return true;
  errno = error;
  return false;
}

}  // namespace platform
