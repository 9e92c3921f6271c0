#ifndef PLATFORM_FILE_LOCK_H_
#define PLATFORM_FILE_LOCK_H_

#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "platform/file_io.h"

namespace platform {

// Advisory locks that tell runs of the launcher from each other. A lock lasts until it is released
// or its holder ends in any way (killed included), so nothing a dead run held stays locked.

// Takes a lock on `file`, which this process has just opened for writing (with `movable`), so that
// no other run takes it for a leftover while it is written. False when another holder already has
// it. The lock goes with the open file. On Windows the open itself is the lock (see
// FileOpenOptions::movable): another holder makes the open fail as in use, and this is always true.
// Any thread.
bool LockNewFile(const File& file);
// Whether `file` is still linked into a folder: a new file that a sweep removed between its
// creation and LockNewFile is not.
bool IsStillLinked(const File& file);

// What RemoveUnlockedFile did.
enum class LeftoverRemoval {
  kRemoved,
  kInUse,            // a living holder has it locked (see LockNewFile): kept
  kNotARegularFile,  // a link, folder or anything else: kept
  kFailed,           // could not be opened or removed; `error` says why
};

// Removes the regular file at `path` (never following a link) unless another run holds it locked
// (on Windows: unless anyone holds it open without allowing its deletion). Any thread.
LeftoverRemoval RemoveUnlockedFile(const boost::filesystem::path& path, std::string* error);

// One run's claim on a folder: while held, no other run of the launcher gets it for the same
// folder, however that folder is reached. Nothing is written into the folder. Destroying the
// object releases it. Linux: a lock on the folder itself. Windows: a named object of the system
// whose name is the folder's identity (its volume and file id), held open.
class FolderLock {
 public:
  enum class Attempt {
    kTaken,       // the lock is this object's
    kBusy,        // another run holds it
    kUnavailable  // the folder cannot be locked (missing, unreadable, or a file system without
                  // such locks); `error` says why
  };

  // Tries once, without waiting. Any thread.
  static std::unique_ptr<FolderLock> TryTake(const boost::filesystem::path& folder,
                                             Attempt* attempt,
                                             std::string* error);
  ~FolderLock();

  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  explicit FolderLock(NativeFile handle) : handle_(handle) {}
  // The locked folder (Linux) or the named object (Windows).
  const NativeFile handle_;
};

}  // namespace platform

#endif  // PLATFORM_FILE_LOCK_H_
