/*
 * Turns byte counts and a download meter into one short line of progress text. A caller polls
 * step(), which reads the meter, records a sample, formats the text and hands it back only when it
 * differs from the last one. speed() works from the samples kept between calls, so step() adds one
 * before asking for it.
 */
#include "updater/tasks/download_line.h"

namespace updater::tasks {

namespace {

constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
constexpr int kUnitCount = sizeof(kUnits) / sizeof(kUnits[0]);
// The middle dot, U+00B7, in UTF-8.
constexpr char kSeparator[] = " \xc2\xb7 ";

}  // namespace

std::string FormatBytes(uint64_t bytes) {
  if (bytes < 1000)
    return std::to_string(bytes) + " B";
  uint64_t unit = 1000;
  // 999500 rounds to 1000 kB, so the loop goes on and gives 1.0 MB. The last pass returns whatever
  // the value, before unit could be multiplied past 64 bits.
  for (int i = 0; i < kUnitCount; ++i, unit *= 1000) {
    // Rounded halves go up; the divisions by a power of ten cannot overflow.
    const uint64_t tenths = bytes / (unit / 10) + (bytes % (unit / 10) >= unit / 20 ? 1 : 0);
    // 1250 makes 13 tenths, "1.3 kB"; 99950 makes 1000 tenths and falls through to "100 kB".
    if (tenths < 1000) {
      return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[i];
    }
    const uint64_t whole = bytes / unit + (bytes % unit >= unit / 2 ? 1 : 0);
    if (whole < 1000 || i == kUnitCount - 1)
      return std::to_string(whole) + " " + kUnits[i];
  }
  return std::to_string(bytes) + " B";  // not reached: the largest unit takes every value
}

std::string FormatDownloadLine(uint64_t fetched,
                               std::optional<uint64_t> toFetch,
                               std::optional<uint64_t> bytesPerSecond) {
  std::string line = FormatBytes(fetched);
  if (toFetch)
    line += " of " + FormatBytes(*toFetch);
  if (bytesPerSecond)
    line += kSeparator + FormatBytes(*bytesPerSecond) + "/s";
  return line;
}

DownloadLine::DownloadLine(const states::DownloadMeter& meter, Clock::duration interval)
    : meter_(meter), interval_(interval) {}

std::optional<std::string> DownloadLine::step(Clock::time_point now, bool allDone) {
  if (done_)
    return std::nullopt;
  if (allDone) {
    done_ = true;
    // With no text on show there is nothing to take away, so no empty text is sent.
    if (shown_.empty())
      return std::nullopt;
    shown_.clear();
    return shown_;
  }
  if (lastText_ && now - *lastText_ < interval_)
    return std::nullopt;
  const states::DownloadMeter::Totals totals = meter_.totals();
  if (totals.fetched == 0)
    return std::nullopt;
  // Set even if the text proves unchanged, so samples too are at least an interval apart.
  lastText_ = now;
  samples_.push_back(Sample{now, totals.fetched});
  // The oldest sample kept is the last one at least a window old: the average spans the window.
  while (samples_.size() > 2 && now - samples_[1].time >= kSpeedWindow)
    samples_.pop_front();
  std::string text = FormatDownloadLine(totals.fetched, totals.toFetch, speed());
  if (text == shown_)
    return std::nullopt;
  shown_ = std::move(text);
  return shown_;
}

std::optional<uint64_t> DownloadLine::speed() const {
  const Sample& oldest = samples_.front();
  const Sample& newest = samples_.back();
  const Clock::duration span = newest.time - oldest.time;
  // A lone sample has a span of zero, so this also keeps the division below from a zero divisor.
  if (span < kLeastSpeedSpan)
    return std::nullopt;
  const double seconds = std::chrono::duration<double>(span).count();
  return static_cast<uint64_t>(static_cast<double>(newest.fetched - oldest.fetched) / seconds +
                               0.5);
}

}  // namespace updater::tasks
