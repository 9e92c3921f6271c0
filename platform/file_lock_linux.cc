#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// flock locks belong to the open file description, so two runs (or two descriptors of one run)
// exclude each other, and the kernel drops a lock when its last descriptor closes.
bool TryExclusive(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

bool LockNewFile(const File& file) {
  return TryExclusive(file.native());
}

bool IsStillLinked(const File& file) {
  struct stat status {};
  return ::fstat(file.native(), &status) == 0 && status.st_nlink > 0;
}

LeftoverRemoval RemoveUnlockedFile(const boost::filesystem::path& path, std::string* error) {
  // O_NONBLOCK: a FIFO under the name must not hold the thread up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP)
      return LeftoverRemoval::kNotARegularFile;
    *error = std::strerror(errno);
    return LeftoverRemoval::kFailed;
  }
  LeftoverRemoval result = LeftoverRemoval::kRemoved;
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    result = LeftoverRemoval::kNotARegularFile;
  } else if (!TryExclusive(fd)) {
    result = LeftoverRemoval::kInUse;
  } else if (::lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
             named.st_ino != opened.st_ino) {
    // The name now stands for another file than the one locked: leave it to a later sweep.
    result = LeftoverRemoval::kInUse;
  } else if (::unlink(path.c_str()) != 0) {
    *error = std::strerror(errno);
    result = LeftoverRemoval::kFailed;
  }
  // Removed while locked: a run that made the file just now finds it unlinked and draws again.
  ::close(fd);
  return result;
}

std::unique_ptr<FolderLock> FolderLock::TryTake(const boost::filesystem::path& folder,
                                                Attempt* attempt,
                                                std::string* error) {
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) {
    *error = std::strerror(errno);
    *attempt = Attempt::kUnavailable;
    return nullptr;
  }
  // Opened for writing, in the folder just opened, never through a link, and without waiting on a
  // FIFO someone put there. 0600: a lock only its owner can open cannot be held by anyone else (a
  // flock needs no more than a descriptor open for reading).
  const int lock_fd = ::openat(folder_fd, kLockFileName,
                               O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (lock_fd < 0) {
    *error = std::string(kLockFileName) + ": " + std::strerror(errno);
    ::close(folder_fd);
    *attempt = Attempt::kUnavailable;
    return nullptr;
  }
  struct stat status {};
  if (::fstat(lock_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    *error = std::string(kLockFileName) + ": not a regular file";
    ::close(lock_fd);
    ::close(folder_fd);
    *attempt = Attempt::kUnavailable;
    return nullptr;
  }
  if (!TryExclusive(lock_fd)) {
    const int lock_error = errno;
    ::close(lock_fd);
    ::close(folder_fd);
    if (lock_error == EWOULDBLOCK) {
      *attempt = Attempt::kBusy;
    } else {
      *error = std::strerror(lock_error);
      *attempt = Attempt::kUnavailable;
    }
    return nullptr;
  }
  // Earlier launchers lock the folder itself; held too when free, never waited for.
  const int earlier = TryExclusive(folder_fd) ? folder_fd : kInvalidNativeFile;
  *attempt = Attempt::kTaken;
  return std::unique_ptr<FolderLock>(new FolderLock(folder_fd, lock_fd, earlier));
}

FolderLock::~FolderLock() {
  ::close(lockFile_);
  ::close(folder_);
}

bool FolderLock::isNamedBy(const boost::filesystem::path& folder) const {
  struct stat held {};
  struct stat named {};
  return ::fstat(folder_, &held) == 0 && ::stat(folder.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace platform
