// The download meter from the threads that use it at once: two downloads reporting their chunks on
// pool workers while the screen's thread reads the totals.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "updater/state/download_meter.h"

namespace updater::states {
namespace {

constexpr uint64_t kChunk = 16384;
constexpr int kChunks = 2000;
constexpr uint64_t kSize = kChunk * kChunks;

TEST(DownloadMeterConcurrencyTest, TwoDownloadsAndAReaderSeeTotalsThatAlwaysAddUp) {
  DownloadMeter meter;
  meter.expect({{"a", kSize}, {"b", kSize}});
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> wrong{0};
  std::thread reader([&] {
    uint64_t last = 0;
    while (!done.load()) {
      const DownloadMeter::Totals totals = meter.totals();
      // Never more fetched than to fetch, never less fetched than before, and the total is that of
      // the two listed files however far they are.
      if (!totals.toFetch || totals.fetched > *totals.toFetch || totals.fetched < last ||
          *totals.toFetch != 2 * kSize) {
        ++wrong;
      }
      last = totals.fetched;
      ++reads;
    }
  });
  std::vector<std::thread> downloads;
  for (const std::string name : {"a", "b"}) {
    downloads.emplace_back([&meter, name] {
      meter.begins(name, kSize, 0);
      for (int i = 0; i < kChunks; ++i)
        meter.received(name, kChunk);
      meter.finished(name);
    });
  }
  for (std::thread& download : downloads)
    download.join();
  done = true;
  reader.join();

  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  const DownloadMeter::Totals totals = meter.totals();
  EXPECT_EQ(totals.fetched, 2 * kSize);
  EXPECT_EQ(totals.toFetch, 2 * kSize);
}

}  // namespace
}  // namespace updater::states
