/*
 * Passes on the system's performance counter and its frequency; a difference of two counts divided
 * by the frequency gives seconds.
 */
#include "platform/monotonic_clock.h"

#include <windows.h>

namespace platform {

uint64_t MonotonicCounter() {
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  return static_cast<uint64_t>(counter.QuadPart);
}

uint64_t MonotonicCounterFrequency() {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  return static_cast<uint64_t>(frequency.QuadPart);
}

}  // namespace platform
