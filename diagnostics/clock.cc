/*
 * Derives wall-clock microseconds from a monotonic counter plus an offset measured once. The first
 * NowMicroseconds() call fixes the tick rate and offset in Epoch(); later calls only read the
 * counter. UniqueMicroseconds() passes that value through the shared unique_counter.
 */
#include "diagnostics/clock.h"

#include <chrono>

#include "platform/monotonic_clock.h"

namespace {

struct CounterToEpoch {
  double ticks_per_microsecond;
  uint64_t offset_microseconds;
};

uint64_t CounterMicroseconds(double ticks_per_microsecond) {
  return static_cast<uint64_t>(static_cast<double>(platform::MonotonicCounter()) /
                               ticks_per_microsecond);
}

const CounterToEpoch& Epoch() {
  static const CounterToEpoch epoch = [] {
    CounterToEpoch result{};
    result.ticks_per_microsecond =
        static_cast<double>(platform::MonotonicCounterFrequency()) / 1000000.0;
    const uint64_t counter = CounterMicroseconds(result.ticks_per_microsecond);
    const uint64_t wall =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
    // With a counter at 5,000 and a wall clock at 905,000 the offset is 900,000, so a later
    // counter of 5,010 gives 905,010.
    result.offset_microseconds = wall - counter;
    return result;
  }();
  return epoch;
}

UniqueMicrosecondCounter unique_counter;

}  // namespace

uint64_t NowMicroseconds() {
  const CounterToEpoch& epoch = Epoch();
  return CounterMicroseconds(epoch.ticks_per_microsecond) + epoch.offset_microseconds;
}

uint64_t UniqueMicrosecondCounter::next(uint64_t now) {
  if (now == last_value_) {
    // Incremented before use: three calls with 100 return 100, 101 and 102.
    ++counter_;
    return now + counter_;
  }
  last_value_ = now;
  counter_ = 0;
  return now;
}

uint64_t UniqueMicroseconds() {
  return unique_counter.next(NowMicroseconds());
}
