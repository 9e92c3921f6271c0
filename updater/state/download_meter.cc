/*
 * Counts downloaded bytes against those still needed. A file's name is in at most one of two maps:
 * listed_ until its download first reports, then running_ until it finishes. listedBytes_ changes
 * with every insertion into or removal from listed_, so totals walks only the running files.
 * Public methods lock mutex_ for their whole body.
 */
#include "updater/state/download_meter.h"

namespace updater::states {

using Lock = std::lock_guard<std::mutex>;

void DownloadMeter::expect(const std::vector<ExpectedFile>& files) {
  Lock lock(mutex_);
  listed_.clear();
  listedBytes_ = 0;
  for (const ExpectedFile& file : files) {
    if (!file.size || running_.count(file.filename) != 0)
      continue;
    // A repeated name keeps its first size and is summed once.
    if (listed_.emplace(file.filename, *file.size).second)
      listedBytes_ += *file.size;
  }
}

// The caller holds mutex_, which is not recursive. The listed size moves out of listedBytes_ into
// the entry, so it is never counted twice.
DownloadMeter::Running& DownloadMeter::running(const std::string& filename) {
  auto [entry, made] = running_.try_emplace(filename);
  if (made) {
    const auto listed = listed_.find(filename);
    if (listed != listed_.end()) {
      entry->second.size = listed->second;
      entry->second.listed = true;
      listedBytes_ -= listed->second;
      listed_.erase(listed);
    }
  }
  return entry->second;
}

void DownloadMeter::begins(const std::string& filename,
                           std::optional<uint64_t> fileSize,
                           uint64_t held) {
  Lock lock(mutex_);
  Running& file = running(filename);
  // A listed size stands; of the announcements, the latest answer's.
  if (!file.listed && fileSize)
    file.size = fileSize;
  file.held = held;
}

void DownloadMeter::holds(const std::string& filename, uint64_t bytes) {
  Lock lock(mutex_);
  running(filename).held = bytes;
}

void DownloadMeter::takes(const std::string& filename,
                          std::optional<uint64_t> size,
                          uint64_t held) {
  Lock lock(mutex_);
  if (!size) {
    // Counted again from its transfer's announcement, as a file without a listed size is.
    const auto listed = listed_.find(filename);
    if (listed != listed_.end()) {
      listedBytes_ -= listed->second;
      listed_.erase(listed);
    }
    running_.erase(filename);
    return;
  }
  Running& file = running(filename);
  file.size = size;
  file.listed = true;
  file.held = held;
}

void DownloadMeter::received(const std::string& filename, uint64_t bytes) {
  Lock lock(mutex_);
  // Raising both counters keeps the total steady: with size 100, held 40 and nothing fetched,
  // toFetch is 60; after 10 bytes it is 10 + 50.
  running(filename).held += bytes;
  fetched_ += bytes;
}

void DownloadMeter::finished(const std::string& filename) {
  Lock lock(mutex_);
  running_.erase(filename);
  // A file that finishes without having begun is still listed here.
  const auto listed = listed_.find(filename);
  if (listed != listed_.end()) {
    listedBytes_ -= listed->second;
    listed_.erase(listed);
  }
}

DownloadMeter::Totals DownloadMeter::totals() const {
  Lock lock(mutex_);
  Totals totals;
  totals.fetched = fetched_;
  uint64_t lacking = listedBytes_;
  for (const auto& [filename, file] : running_) {
    if (!file.size)
      return totals;
    // Guards the unsigned subtraction: a file holding more than its size lacks nothing.
    if (*file.size > file.held)
      lacking += *file.size - file.held;
  }
  totals.toFetch = fetched_ + lacking;
  return totals;
}

}  // namespace updater::states
