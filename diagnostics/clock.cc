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
    const uint64_t wall = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count());
    result.offset_microseconds = wall - counter;
    return result;
  }();
  return epoch;
}

uint64_t last_unique_value = 0;
uint64_t unique_counter = 0;

}  // namespace

uint64_t NowMicroseconds() {
  const CounterToEpoch& epoch = Epoch();
  return CounterMicroseconds(epoch.ticks_per_microsecond) + epoch.offset_microseconds;
}

uint64_t UniqueMicroseconds() {
  const uint64_t now = NowMicroseconds();
  if (now == last_unique_value) {
    ++unique_counter;
    return now + unique_counter;
  }
  last_unique_value = now;
  unique_counter = 0;
  return now;
}
