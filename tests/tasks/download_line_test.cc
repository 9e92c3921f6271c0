#include "updater/tasks/download_line.h"

#include <gtest/gtest.h>

namespace updater::tasks {
namespace {

using namespace std::chrono_literals;

struct BytesCase {
  uint64_t bytes;
  const char* text;
};

class FormatBytesTest : public testing::TestWithParam<BytesCase> {};

TEST_P(FormatBytesTest, DecimalUnitsWithOneDecimalBelowAHundred) {
  EXPECT_EQ(FormatBytes(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         FormatBytesTest,
                         testing::Values(BytesCase{0, "0 B"},
                                         BytesCase{1, "1 B"},
                                         BytesCase{999, "999 B"},
                                         BytesCase{1000, "1.0 kB"},
                                         BytesCase{1049, "1.0 kB"},
                                         BytesCase{1050, "1.1 kB"},  // halves go up
                                         BytesCase{1024, "1.0 kB"},  // decimal, not binary
                                         BytesCase{99'949, "99.9 kB"},
                                         BytesCase{99'950, "100 kB"},  // rounds to 100: no decimal
                                         BytesCase{100'000, "100 kB"},
                                         BytesCase{312'400'000, "312 MB"},
                                         BytesCase{312'500'000, "313 MB"},
                                         BytesCase{999'499, "999 kB"},
                                         BytesCase{999'500, "1.0 MB"},  // would be 1000 kB
                                         BytesCase{1'200'000'000, "1.2 GB"},
                                         BytesCase{24'500'000, "24.5 MB"},
                                         BytesCase{999'960'000, "1.0 GB"},
                                         BytesCase{4'294'967'296, "4.3 GB"},
                                         BytesCase{123'000'000'000'000, "123 TB"},
                                         BytesCase{UINT64_MAX, "18.4 EB"}),
                         [](const testing::TestParamInfo<BytesCase>& info) {
                           return "Bytes" + std::to_string(info.param.bytes);
                         });

TEST(FormatDownloadLineTest, TheBytesOfTheTotalAtTheSpeed) {
  EXPECT_EQ(FormatDownloadLine(312'000'000, 1'200'000'000, 24'500'000),
            "312 MB of 1.2 GB \xc2\xb7 24.5 MB/s");
  EXPECT_EQ(FormatDownloadLine(312'000'000, 1'200'000'000, std::nullopt), "312 MB of 1.2 GB");
  EXPECT_EQ(FormatDownloadLine(312'000'000, std::nullopt, 0), "312 MB \xc2\xb7 0 B/s");
}

class DownloadLineTest : public testing::Test {
 protected:
  DownloadLine::Clock::time_point at(std::chrono::milliseconds ms) const { return start_ + ms; }

  states::DownloadMeter meter_;
  DownloadLine line_{meter_, 250ms};
  const DownloadLine::Clock::time_point start_ = DownloadLine::Clock::now();
};

TEST_F(DownloadLineTest, AbsentBeforeTheFirstByte) {
  meter_.expect({{"a", 1'000'000}});
  EXPECT_EQ(line_.step(at(0ms), false), std::nullopt);
  EXPECT_EQ(line_.step(at(1000ms), false), std::nullopt);
  meter_.begins("a", std::nullopt, 0);
  EXPECT_EQ(line_.step(at(2000ms), false), std::nullopt);
  meter_.received("a", 1);
  EXPECT_EQ(line_.step(at(2001ms), false), "1 B of 1.0 MB");
}

TEST_F(DownloadLineTest, ChangesAtMostOncePerInterval) {
  meter_.expect({{"a", 10'000'000}});
  meter_.received("a", 1'000'000);
  EXPECT_EQ(line_.step(at(0ms), false), "1.0 MB of 10.0 MB");
  meter_.received("a", 1'000'000);
  EXPECT_EQ(line_.step(at(100ms), false), std::nullopt);
  EXPECT_EQ(line_.step(at(249ms), false), std::nullopt);
  EXPECT_EQ(line_.step(at(250ms), false), "2.0 MB of 10.0 MB");
  // Nothing new: the same text is not given again.
  EXPECT_EQ(line_.step(at(500ms), false), std::nullopt);
}

TEST_F(DownloadLineTest, TheSpeedIsAMovingAverageOverTheLastSeconds) {
  meter_.expect({{"a", 100'000'000}});
  meter_.received("a", 1'000'000);
  EXPECT_EQ(line_.step(at(0ms), false), "1.0 MB of 100 MB");
  // Shown once a second has been measured.
  meter_.received("a", 500'000);
  EXPECT_EQ(line_.step(at(500ms), false), "1.5 MB of 100 MB");
  meter_.received("a", 500'000);
  EXPECT_EQ(line_.step(at(1000ms), false), "2.0 MB of 100 MB \xc2\xb7 1.0 MB/s");
  // 1 MB a second for 5 seconds, then 3 MB a second.
  for (int second = 2; second <= 5; ++second) {
    meter_.received("a", 1'000'000);
    line_.step(at(second * 1000ms), false);
  }
  meter_.received("a", 3'000'000);
  line_.step(at(6000ms), false);
  meter_.received("a", 3'000'000);
  line_.step(at(7000ms), false);
  meter_.received("a", 3'000'000);
  // From 3 s (4 MB) to 8 s (15 MB).
  EXPECT_EQ(line_.step(at(8000ms), false), "15.0 MB of 100 MB \xc2\xb7 2.2 MB/s");
  for (int second = 9; second <= 10; ++second) {
    meter_.received("a", 3'000'000);
    line_.step(at(second * 1000ms), false);
  }
  // After five seconds at 3 MB a second the window holds that speed alone.
  meter_.received("a", 3'000'000);
  EXPECT_EQ(line_.step(at(11000ms), false), "24.0 MB of 100 MB \xc2\xb7 3.0 MB/s");
}

TEST_F(DownloadLineTest, AStalledDownloadSlowsToNothing) {
  meter_.expect({{"a", 100'000'000}});
  meter_.received("a", 2'000'000);
  line_.step(at(0ms), false);
  meter_.received("a", 2'000'000);
  EXPECT_EQ(line_.step(at(1000ms), false), "4.0 MB of 100 MB \xc2\xb7 2.0 MB/s");
  for (int second = 2; second <= 5; ++second) {
    const std::optional<std::string> text = line_.step(at(second * 1000ms), false);
    ASSERT_TRUE(text) << second;
    EXPECT_NE(*text, "4.0 MB of 100 MB \xc2\xb7 0 B/s") << second;
  }
  // Five seconds without a byte.
  EXPECT_EQ(line_.step(at(6000ms), false), "4.0 MB of 100 MB \xc2\xb7 0 B/s");
  EXPECT_EQ(line_.step(at(7000ms), false), std::nullopt);
}

TEST_F(DownloadLineTest, GoesOnceEverythingIsReadyAndStaysGone) {
  meter_.expect({{"a", 1000}});
  meter_.received("a", 1000);
  EXPECT_EQ(line_.step(at(0ms), false), "1.0 kB of 1.0 kB");
  // At once, not an interval later.
  EXPECT_EQ(line_.step(at(1ms), true), "");
  meter_.received("b", 1000);
  EXPECT_EQ(line_.step(at(5000ms), false), std::nullopt);
}

TEST_F(DownloadLineTest, NeverShownWhenAllIsReadyBeforeTheFirstByte) {
  EXPECT_EQ(line_.step(at(0ms), true), std::nullopt);
  meter_.received("a", 1000);
  EXPECT_EQ(line_.step(at(1000ms), false), std::nullopt);
}

}  // namespace
}  // namespace updater::tasks
