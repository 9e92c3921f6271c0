#ifndef UPDATER_STATE_DOWNLOAD_METER_H_
#define UPDATER_STATE_DOWNLOAD_METER_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace updater::states {

// The bytes this run's downloads have fetched and have to fetch, for the update screen's line.
//
// Fetched: the body bytes the downloads received in this run, all of them: bytes thrown away with
// a file that starts over stay counted, as they crossed the network. To fetch: fetched plus what
// the files still to come lack, each file's size less what its partial file holds. A file's size
// is that of the way it comes by (its patch, its compressed copy, or the file itself) as the list
// gives it, else the one its transfer announces as it starts (a part's Content-Range, a whole
// answer's Content-Length when the body is not compressed). A file without a listed size counts
// only from then on. So fetched never passes to fetch; a part left by an earlier run lowers the
// total when its download starts, and a file started over, or a way given up for the next one,
// raises it.
//
// Any thread: mutex_ is a leaf lock in the order of docs/threads.md. The downloads call it for
// every chunk, the screen a few times a second.
class DownloadMeter {
 public:
  struct Totals {
    uint64_t fetched = 0;
    // Unset while a running transfer's file has no known size: the total is not known then.
    std::optional<uint64_t> toFetch;
  };

  // A file that needs downloading and the listed size of the way it will first try, if the list
  // gives one.
  struct ExpectedFile {
    std::string filename;
    std::optional<uint64_t> size;
  };
  // The files this run will download, replacing those expected before (the fetched bytes stay).
  void expect(const std::vector<ExpectedFile>& files);

  // From the download of `filename`, for each answer: where its body starts, with the file's whole
  // size as the answer announces it (if it does) and the bytes the partial file holds then; then
  // each chunk as it is written.
  void begins(const std::string& filename, std::optional<uint64_t> fileSize, uint64_t held);
  void received(const std::string& filename, uint64_t bytes);
  // The partial file was emptied: the file is to fetch whole again.
  void holds(const std::string& filename, uint64_t bytes);
  // The download of `filename` goes a way (again): one of `size` bytes as the list gives it, or of
  // the size its transfer will announce when not given, whose partial file holds `held` bytes.
  // What the file lacks is counted against that way from now on; the bytes the ways given up
  // fetched stay fetched.
  void takes(const std::string& filename, std::optional<uint64_t> size, uint64_t held);
  // The file needs nothing more from the network: in place, current already, or given up.
  void finished(const std::string& filename);

  Totals totals() const;

 private:
  struct Running {
    std::optional<uint64_t> size;
    bool listed = false;
    uint64_t held = 0;
  };
  // The entry of a file whose download has begun, made on first use.
  Running& running(const std::string& filename);

  mutable std::mutex mutex_;
  uint64_t fetched_ = 0;
  // Listed sizes of the expected files whose downloads have not begun, and their sum.
  std::unordered_map<std::string, uint64_t> listed_;
  uint64_t listedBytes_ = 0;
  std::map<std::string, Running> running_;
};

}  // namespace updater::states

#endif  // UPDATER_STATE_DOWNLOAD_METER_H_
