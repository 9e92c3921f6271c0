#ifndef SERVICE_RELEASE_STORE_H_
#define SERVICE_RELEASE_STORE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "service/branch_history.h"

// The store below a releases folder, as the publisher writes it:
//
//   .store/objects/<aa>/<sha256>                immutable objects, named by their SHA-256: the
//                                               files of the releases, their compressed copies
//                                               and patches, the releases' metadata
//   .store/branches/<product>/<branch>.json     each published branch's history (BranchHistory)
//   .store/recipes/<kind>/<key>                 what a compression gave before, so that a run
//                                               started again does not redo it
//   .store/locks/<product>/<branch>.lock        held by the one publish of that branch
//   .store/lock                                 shared by every publish, exclusive while unused
//                                               objects are removed
//   .store/tmp/<run>/                           what a running publish is writing
//
// An object is written under tmp/ and renamed into place once whole, and never changed after;
// files appear in objects/ only whole. One publish at a time per branch (lockBranch); the methods
// are called from the publisher's threads, any of them, except the locks and collectGarbage,
// which belong to the publisher's controlling thread.
class ReleaseStore {
 public:
  // What a compression gave: an object, or a size that was not worth keeping.
  struct Recipe {
    std::optional<std::string> sha256;
    uint64_t size = 0;
  };

  struct GarbageReport {
    uint64_t objects_removed = 0;
    uint64_t bytes_removed = 0;
    uint64_t objects_kept = 0;
    uint64_t bytes_kept = 0;
  };

  explicit ReleaseStore(std::string releases);
  ~ReleaseStore();

  ReleaseStore(const ReleaseStore&) = delete;
  ReleaseStore& operator=(const ReleaseStore&) = delete;

  // Creates the store's folders where missing. False, with the reason in `error`, when the
  // releases folder does not exist or cannot be written.
  bool open(std::string* error);

  enum class Lock { kTaken, kBusy, kFailed };

  // Takes the branch's lock without waiting (kBusy when another publish holds it), then the
  // store's shared lock, waiting for a removal of unused objects to end, and makes this run's
  // folder under tmp/. The locks are released by the destructor, or by the end of the process
  // however it ends.
  Lock lockBranch(const std::string& product, const std::string& branch, std::string* error);

  // A path below this run's folder under tmp/, unique to `name`.
  std::string tempPath(const std::string& name) const;

  std::string objectPath(const std::string& sha256) const;
  // True when the object exists with that size.
  bool hasObject(const std::string& sha256, uint64_t size) const;
  // Moves the whole file `temp` into place as the object `sha256`, read-only. When the object is
  // there already, `temp` is removed instead and the object stays as it is.
  bool putObject(const std::string& temp, const std::string& sha256, std::string* error);
  bool readObject(const std::string& sha256, std::string* bytes, std::string* error) const;

  // The branch's history; an empty one when the branch was never published.
  bool readHistory(const std::string& product,
                   const std::string& branch,
                   BranchHistory* history,
                   std::string* error) const;
  // Makes every object durable, then replaces the branch's history with `history` in one rename.
  bool switchBranch(const std::string& product,
                    const std::string& branch,
                    const BranchHistory& history,
                    std::string* error);

  // `kind` and `key` are plain names; a recipe whose object has gone reads as none.
  std::optional<Recipe> readRecipe(const std::string& kind, const std::string& key) const;
  bool writeRecipe(const std::string& kind,
                   const std::string& key,
                   const Recipe& recipe,
                   std::string* error);

  // Ends this run's part: removes its folder under tmp/ and gives up the shared lock, then, when no
  // other publish is running (the exclusive lock is free), removes every object that no release in
  // any branch's history refers to, the recipes that lead only to such objects, and what earlier
  // runs left under tmp/. Nothing is removed when a history or a metadata object cannot be read.
  // False (with `error`) when that happened; `collected` is false when another publish was running.
  bool finishAndCollectGarbage(bool* collected, GarbageReport* report, std::string* error);

 private:
  std::string store_;
  std::string run_folder_;
  int branch_lock_fd_ = -1;
  int store_lock_fd_ = -1;
};

#endif  // SERVICE_RELEASE_STORE_H_
