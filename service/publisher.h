#ifndef SERVICE_PUBLISHER_H_
#define SERVICE_PUBLISHER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "service/publish_config.h"
#include "service/release_store.h"

enum class PublishOutcome {
  kPublished,       // the branch now serves the new release
  kAlreadyCurrent,  // the branch already served exactly this release; nothing was switched
  kBusy,            // another publish of the branch is running; nothing was done
  kStopped,         // stopped before the switch (a stop request, or --before-switch refused)
  kFailed,          // an error, in `error`; the branch was not switched
};

struct PublishReport {
  std::string version;
  std::string metadata_sha256;
  // With signing keys: the signed metadata's SHA-256, its sequence number and its expiry.
  std::string signed_sha256;
  uint64_t sequence = 0;
  int64_t expires_at = 0;
  // The release's files, and those of them whose content was not in the store yet.
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint64_t files_stored = 0;
  uint64_t bytes_stored = 0;
  // Compressions made by this run (the others were known from earlier runs).
  uint64_t frames_made = 0;
  // What the new release offers.
  uint64_t compressed_copies = 0;
  uint64_t patches = 0;
  // Whether unused objects were removed after the switch (not while another publish runs).
  bool collected = false;
  ReleaseStore::GarbageReport garbage;
};

// Publishes one release folder as a branch's new release (see PublishUsage()):
//   1. takes the branch's lock (another publish of it: kBusy) and reads the branch's history;
//   2. hashes every file (SHA-256 and MD5 in one read) and copies those not yet stored into the
//      store under their SHA-256;
//   3. makes, on `jobs` threads, each file's compressed copy (kept when at least 10 % smaller)
//      and a patch from each different file of the same name in the last `keep` releases (kept
//      when smaller than the compressed copy, or than the file where there is none), unless a
//      recipe says what it gave before; a pair of files too large for the window gets none;
//   4. writes the release's metadata in canonical form as a store object and, with signing keys,
//      its signed metadata (the branch's next sequence number) as another;
//   5. runs --before-switch, then replaces the branch's history with one that starts with the new
//      release and keeps `keep` earlier ones: the switch;
//   6. removes the store objects that no kept release of any branch refers to.
// Until step 5 the branch serves what it served before, whatever stops the run; a run started
// again reuses every object and recipe that the stopped one finished. Runs on the thread that
// calls run(), which starts and joins the worker threads.
class Publisher {
 public:
  // `stop` (may be null) asks a running publish to stop before the switch; it is read from the
  // worker threads and may be set from any thread or a signal handler.
  Publisher(PublishConfig config, const std::atomic<bool>* stop);

  // Called with one line at each step, on the thread that called run().
  void setProgress(std::function<void(const std::string&)> progress) {
    progress_ = std::move(progress);
  }

  PublishOutcome run(PublishReport* report, std::string* error);

 private:
  void say(const std::string& line) const {
    if (progress_)
      progress_(line);
  }

  const PublishConfig config_;
  const std::atomic<bool>* const stop_;
  std::function<void(const std::string&)> progress_;
};

#endif  // SERVICE_PUBLISHER_H_
