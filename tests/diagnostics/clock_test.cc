#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "diagnostics/clock.h"

namespace {

uint64_t WallClockMicroseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

TEST(ClockTest, NowFollowsTheWallClockAndNeverGoesBack) {
  // Read between two readings of the wall clock. The clock may run a little ahead: it reads the
  // wall clock once, just after its counter, and a pause between the two stays in. A second
  // covers any such pause; a wrong unit or epoch is off by far more.
  const uint64_t wallBefore = WallClockMicroseconds();
  uint64_t previous = NowMicroseconds();
  const uint64_t wallAfter = WallClockMicroseconds();
  EXPECT_GE(previous + 1000, wallBefore);
  EXPECT_LE(previous, wallAfter + 1000000);
  for (int i = 0; i < 10000; ++i) {
    const uint64_t now = NowMicroseconds();
    ASSERT_GE(now, previous);
    previous = now;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(NowMicroseconds() - previous, 20000u);
}

TEST(ClockTest, UniqueCounterSeparatesCallsInOneMicrosecond) {
  UniqueMicrosecondCounter counter;
  const uint64_t t = 1'700'000'000'000'000;
  EXPECT_EQ(counter.next(t), t);
  EXPECT_EQ(counter.next(t), t + 1);
  EXPECT_EQ(counter.next(t), t + 2);
  // The next microsecond restarts the counter, so t + 1 comes again.
  EXPECT_EQ(counter.next(t + 1), t + 1);
  EXPECT_EQ(counter.next(t + 1), t + 2);
  EXPECT_EQ(counter.next(t + 5), t + 5);
}

TEST(ClockTest, UniqueMicrosecondsStaysWithTheClock) {
  const uint64_t before = NowMicroseconds();
  const uint64_t unique = UniqueMicroseconds();
  EXPECT_GE(unique, before);
  EXPECT_LE(unique, NowMicroseconds() + 1000);
}

}  // namespace
