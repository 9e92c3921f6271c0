/*
 * Gives CLOCK_MONOTONIC as a single nanosecond count: 2 s and 5 ns become 2000000005.
 */
#include "platform/monotonic_clock.h"

#include <time.h>

namespace platform {

uint64_t MonotonicCounter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t MonotonicCounterFrequency() {
  return 1000000000ull;
}

}  // namespace platform
