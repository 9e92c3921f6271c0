#ifndef PLATFORM_MONOTONIC_CLOCK_H_
#define PLATFORM_MONOTONIC_CLOCK_H_

#include <cstdint>

namespace platform {

// A monotonic counter unaffected by wall-clock changes, and its ticks per second. Any thread.
uint64_t MonotonicCounter();
uint64_t MonotonicCounterFrequency();

}  // namespace platform

#endif  // PLATFORM_MONOTONIC_CLOCK_H_
