/*
 * Implements the platform's file operations on Linux descriptors: opening by options, reading,
 * writing, querying, emptying, closing and moving a file. OpenFile turns the options into open(2)
 * flags and hands the descriptor to a File, whose methods then work on that one number until close
 * gives it up. Failures of the methods come back as plain results with the reason left in errno,
 * so LastFileErrorText has to be asked before another call changes it.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "platform/write_all.h"

namespace platform {

namespace {

int OpenFlags(const FileOpenOptions& options) {
  int flags = O_CLOEXEC;
  switch (options.access) {
    case FileAccess::kRead:
      flags |= O_RDONLY;
      break;
    case FileAccess::kWrite:
      flags |= O_WRONLY;
      break;
    case FileAccess::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  switch (options.creation) {
    case FileCreation::kOpenExisting:
      break;
    case FileCreation::kOpenOrCreate:
      flags |= O_CREAT;
      break;
    case FileCreation::kCreateOrTruncate:
      flags |= O_CREAT | O_TRUNC;
      break;
    case FileCreation::kCreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
  }
  // O_NOFOLLOW concerns the last component of the path only: a link there fails the open with
  // ELOOP, while links among the parent folders are still followed.
  if (options.refuseLinks)
    flags |= O_NOFOLLOW;
  if (options.nonBlocking)
    flags |= O_NONBLOCK;
  return flags;
}

}  // namespace

int64_t File::read(void* buffer, size_t size) {
  for (;;) {
    // One successful read may bring fewer bytes than asked for, and 0 means the end of the file,
    // so a caller wanting a full buffer has to loop. Only an interruption by a signal is retried
    // here.
    const ssize_t got = ::read(native_, buffer, size);
    if (got < 0 && errno == EINTR)
      continue;
    return got;
  }
}

bool File::writeAll(const void* data, size_t size) {
  return WriteAll(native_, data, size);
}

bool File::info(FileInfo* info) const {
  struct stat status {};
  if (::fstat(native_, &status) != 0)
    return false;
  info->regular = S_ISREG(status.st_mode);
  info->size = static_cast<uint64_t>(status.st_size);
  info->links = static_cast<uint64_t>(status.st_nlink);
  return true;
}

bool File::truncateToStart() {
  // ftruncate leaves the file position where it was. Without the seek, a write after 100 old bytes
  // would land at offset 100 and leave a gap of zeros before it.
  return ::ftruncate(native_, 0) == 0 && ::lseek(native_, 0, SEEK_SET) == 0;
}

bool File::close() {
  if (!isOpen())
    return true;
  // The descriptor is forgotten before the result is known: Linux frees the number even when close
  // reports an error, and a second close could hit a file opened since under the same number.
  const int fd = std::exchange(native_, kInvalidNativeFile);
  return ::close(fd) == 0;
}

File OpenFile(const boost::filesystem::path& path,
              const FileOpenOptions& options,
              FileOpenError* error) {
  // The mask keeps only the rwx bits. They matter only when the file is created, and the umask
  // still reduces them: 0666 under a umask of 022 gives 0644.
  const int fd = ::open(path.c_str(), OpenFlags(options), static_cast<mode_t>(options.permissions & 0777));
  if (fd < 0) {
    error->inUse = false;
    // ENOTDIR counts as not found too: a parent in the path is a file, so nothing can exist below
    // it.
    error->notFound = errno == ENOENT || errno == ENOTDIR;
    error->text = std::strerror(errno);
  }
  return File(fd);
}

std::string LastFileErrorText() {
  return std::strerror(errno);
}

void MoveOpenFile(const File& file,
                  const boost::filesystem::path& from,
                  const boost::filesystem::path& to,
                  boost::system::error_code* error) {
  error->clear();
  // The name is renamed, not the open file: a name that now leads to another file (its folder
  // moved away and made anew, where another run writes under that name) must not be put in place.
  struct stat opened {};
  // Filled by lstat, so a link placed under the name is compared as itself and does not pass for
  // the open file it points to.
  struct stat named {};
  if (::fstat(file.native(), &opened) != 0 || ::lstat(from.c_str(), &named) != 0 ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    error->assign(ENOENT, boost::system::system_category());
    return;
  }
  boost::filesystem::rename(from, to, *error);
}

}  // namespace platform
