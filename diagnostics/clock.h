#ifndef DIAGNOSTICS_CLOCK_H_
#define DIAGNOSTICS_CLOCK_H_

#include <cstdint>

// Microseconds since 1970-01-01 00:00:00 UTC that follow the monotonic counter: they match the
// wall clock at the first call and are not moved by later clock changes.
uint64_t NowMicroseconds();

// NowMicroseconds(), with calls that fall into the same microsecond t separated as t, t + 1, ...
// The counter restarts whenever the clock value changes. Keeps unlocked state: render thread only.
uint64_t UniqueMicroseconds();

// The separation rule of UniqueMicroseconds, given the clock value: the same value as last time
// returns it plus a growing counter; a new value restarts the counter at 0.
class UniqueMicrosecondCounter {
 public:
  uint64_t next(uint64_t now);

 private:
  uint64_t last_value_ = 0;
  uint64_t counter_ = 0;
};

#endif  // DIAGNOSTICS_CLOCK_H_
