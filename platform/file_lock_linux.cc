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
  // The folder itself is locked, through whatever link it was reached: no lock file is left in
  // it, and a folder the user cannot write to is serialised all the same.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    *attempt = Attempt::kUnavailable;
    return nullptr;
  }
  if (TryExclusive(fd)) {
    *attempt = Attempt::kTaken;
    return std::unique_ptr<FolderLock>(new FolderLock(fd));
  }
  const int lock_error = errno;
  ::close(fd);
  if (lock_error == EWOULDBLOCK) {
    *attempt = Attempt::kBusy;
  } else {
    *error = std::strerror(lock_error);
    *attempt = Attempt::kUnavailable;
  }
  return nullptr;
}

FolderLock::~FolderLock() {
  ::close(handle_);
}

}  // namespace platform
