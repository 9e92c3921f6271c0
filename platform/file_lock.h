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

// One run's claim on an install folder: while held, no other run of the launcher gets it for the
// same folder, however that folder is reached. The claim is a lock on the file kLockFileName in
// the folder, made on first use and left there, which only the user who made it can open (Linux:
// mode 0600; Windows: an access list naming that user alone). So only a user who can write the
// folder can take the claim, and one who can only read it can neither take it nor keep a run
// waiting. Destroying the object releases it.
//
// Launchers before this one claimed the folder itself (Linux: a lock on the folder; Windows: a
// named object of the system whose name is the folder's identity). That claim is taken as well
// when it is free, so that such a launcher started later waits for this run; it is never waited
// for, since anyone who can read the folder can hold it.
//
// The folder stays open for the claim's life. On Windows it cannot be renamed or removed
// meanwhile; on Linux it can, and isNamedBy tells whether a path still leads to it.
class FolderLock {
 public:
  static constexpr char kLockFileName[] = ".corvanta-lock";

  enum class Attempt {
    kTaken,       // the lock is this object's
    kBusy,        // another run holds it
    kUnavailable  // the folder cannot be claimed (missing, not writable for this user, a lock
                  // file this user cannot open, or a file system without such locks); `error` says
                  // why
  };

  // Tries once, without waiting. Any thread.
  static std::unique_ptr<FolderLock> TryTake(const boost::filesystem::path& folder,
                                             Attempt* attempt,
                                             std::string* error);
  ~FolderLock();

  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Whether the claim of earlier launchers was free and is held too.
  bool holdsEarlierClaim() const { return earlierClaim_ != kInvalidNativeFile; }
  // Whether `folder` leads to the claimed folder now: one moved away, with another made under its
  // old name, no longer does. Any thread.
  bool isNamedBy(const boost::filesystem::path& folder) const;

 private:
  FolderLock(NativeFile folder, NativeFile lockFile, NativeFile earlierClaim)
      : folder_(folder), lockFile_(lockFile), earlierClaim_(earlierClaim) {}

  const NativeFile folder_;
  const NativeFile lockFile_;
  // The earlier launchers' claim when held (Linux: folder_ itself; Windows: the named object),
  // else kInvalidNativeFile.
  const NativeFile earlierClaim_;
};

}  // namespace platform

#endif  // PLATFORM_FILE_LOCK_H_
