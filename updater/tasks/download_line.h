#ifndef UPDATER_TASKS_DOWNLOAD_LINE_H_
#define UPDATER_TASKS_DOWNLOAD_LINE_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "updater/state/download_meter.h"

namespace updater::tasks {

// A byte count in decimal units: "512 B", "1.2 kB", "24.5 MB", "312 MB", "1.0 GB". Below 100 of a
// unit one decimal place, else none; rounded to the nearest shown digit, a value that rounds to
// 1000 of a unit being shown in the next one.
std::string FormatBytes(uint64_t bytes);

// "312 MB of 1.2 GB · 24.5 MB/s": the bytes fetched, of the bytes to fetch when known, at the
// speed when known.
std::string FormatDownloadLine(uint64_t fetched,
                               std::optional<uint64_t> toFetch,
                               std::optional<uint64_t> bytesPerSecond);

// The update screen's line under the ring, for the window and for the run without a window: what
// the meter says, at most once per interval, with the speed as a moving average over the last
// few seconds. Absent before the first byte and once everything is ready.
//
// Threads: the thread that shows the screen only; the meter it reads is free-threaded.
class DownloadLine {
 public:
  using Clock = std::chrono::steady_clock;
  // The span the speed is averaged over, and the least span it is shown for.
  static constexpr Clock::duration kSpeedWindow = std::chrono::seconds(5);
  static constexpr Clock::duration kLeastSpeedSpan = std::chrono::seconds(1);

  // `meter` outlives this object.
  DownloadLine(const states::DownloadMeter& meter, Clock::duration interval);

  // What to show at `now` when it differs from what is shown: the new text, or an empty one when
  // the line goes. Nothing when it stays, and within an interval of the last text. Once
  // `allDone` has been given, the line is gone for good.
  std::optional<std::string> step(Clock::time_point now, bool allDone);

 private:
  struct Sample {
    Clock::time_point time;
    uint64_t fetched;
  };
  std::optional<uint64_t> speed() const;

  const states::DownloadMeter& meter_;
  const Clock::duration interval_;
  std::deque<Sample> samples_;
  std::optional<Clock::time_point> lastText_;
  std::string shown_;
  bool done_ = false;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_DOWNLOAD_LINE_H_
