#include "updater/state/download_meter.h"

#include <gtest/gtest.h>

namespace updater::states {
namespace {

// Fetched and to fetch as the meter gives them; to fetch is -1 when unknown.
std::pair<uint64_t, int64_t> Read(const DownloadMeter& meter) {
  const DownloadMeter::Totals totals = meter.totals();
  return {totals.fetched, totals.toFetch ? static_cast<int64_t>(*totals.toFetch) : -1};
}

using Pair = std::pair<uint64_t, int64_t>;

TEST(DownloadMeterTest, ListedSizesMakeTheTotalBeforeAnyByte) {
  DownloadMeter meter;
  meter.expect({{"a", 1000}, {"b", 500}, {"c", std::nullopt}});
  EXPECT_EQ(Read(meter), Pair(0, 1500));
  meter.begins("a", std::nullopt, 0);
  meter.received("a", 400);
  EXPECT_EQ(Read(meter), Pair(400, 1500));
  meter.received("a", 600);
  meter.finished("a");
  EXPECT_EQ(Read(meter), Pair(1000, 1500));
  // A file that turns out current needs nothing from the network.
  meter.finished("b");
  EXPECT_EQ(Read(meter), Pair(1000, 1000));
}

TEST(DownloadMeterTest, AFileWithoutAListedSizeCountsFromItsAnnouncement) {
  DownloadMeter meter;
  meter.expect({{"a", 100}});
  EXPECT_EQ(Read(meter), Pair(0, 100));
  meter.begins("b", 5000, 0);
  EXPECT_EQ(Read(meter), Pair(0, 5100));
  meter.received("b", 2000);
  EXPECT_EQ(Read(meter), Pair(2000, 5100));
}

TEST(DownloadMeterTest, ARunningFileOfUnknownSizeLeavesTheTotalUnknown) {
  DownloadMeter meter;
  meter.begins("a", std::nullopt, 0);
  meter.received("a", 300);
  EXPECT_EQ(Read(meter), Pair(300, -1));
  meter.finished("a");
  EXPECT_EQ(Read(meter), Pair(300, 300));
}

TEST(DownloadMeterTest, AListedSizeStandsAgainstAnAnnouncement) {
  DownloadMeter meter;
  meter.expect({{"a", 1000}});
  meter.begins("a", 400, 0);  // a compressed copy's length, say
  EXPECT_EQ(Read(meter), Pair(0, 1000));
}

TEST(DownloadMeterTest, APartFromAnEarlierRunLowersWhatIsToFetch) {
  DownloadMeter meter;
  meter.expect({{"a", 1000}});
  meter.begins("a", 1000, 900);
  EXPECT_EQ(Read(meter), Pair(0, 100));
  meter.received("a", 100);
  EXPECT_EQ(Read(meter), Pair(100, 100));
}

TEST(DownloadMeterTest, AFileStartedOverKeepsWhatWasFetchedAndRaisesTheTotal) {
  DownloadMeter meter;
  meter.expect({{"a", 1000}});
  meter.begins("a", 1000, 0);
  meter.received("a", 1000);
  // Whole but wrong: the next attempt fetches it again.
  meter.holds("a", 0);
  EXPECT_EQ(Read(meter), Pair(1000, 2000));
  meter.received("a", 250);
  EXPECT_EQ(Read(meter), Pair(1250, 2000));
}

TEST(DownloadMeterTest, FetchedNeverPassesToFetch) {
  // A server that sends more than the listed size (it will fail its digest) does not make the
  // line say more was fetched than there is to fetch.
  DownloadMeter meter;
  meter.expect({{"a", 100}});
  meter.holds("a", 0);
  meter.received("a", 300);
  EXPECT_EQ(Read(meter), Pair(300, 300));
}

TEST(DownloadMeterTest, AWayGivenUpForTheNextAddsTheNextWaysBytes) {
  // A file of 1000 bytes expected as a patch of 100: a patch fetched whole and found unusable, a
  // compressed copy of 400 cut short after 150 and given up, then the file itself.
  DownloadMeter meter;
  meter.expect({{"a", 100}, {"b", 50}});
  EXPECT_EQ(Read(meter), Pair(0, 150));
  meter.takes("a", 100, 0);
  meter.begins("a", 100, 0);
  meter.received("a", 100);
  EXPECT_EQ(Read(meter), Pair(100, 150));
  meter.takes("a", 400, 0);
  EXPECT_EQ(Read(meter), Pair(100, 550));
  meter.begins("a", 400, 0);
  meter.received("a", 150);
  EXPECT_EQ(Read(meter), Pair(250, 550));
  meter.takes("a", 1000, 0);
  EXPECT_EQ(Read(meter), Pair(250, 1300));
  // The file's partial file left by an earlier run holds 600 bytes of it.
  meter.begins("a", 1000, 600);
  EXPECT_EQ(Read(meter), Pair(250, 700));
  meter.received("a", 400);
  meter.finished("a");
  // "b" is still to come.
  EXPECT_EQ(Read(meter), Pair(650, 700));
}

TEST(DownloadMeterTest, AWayOfUnknownSizeCountsFromItsAnnouncement) {
  DownloadMeter meter;
  meter.expect({{"a", 100}});
  meter.takes("a", 100, 0);
  meter.received("a", 100);
  // The file itself, of no listed size, after its compressed copy failed.
  meter.takes("a", std::nullopt, 0);
  EXPECT_EQ(Read(meter), Pair(100, 100));
  meter.begins("a", 700, 0);
  EXPECT_EQ(Read(meter), Pair(100, 800));
}

TEST(DownloadMeterTest, ANewListKeepsTheBytesFetched) {
  DownloadMeter meter;
  meter.expect({{"a", 100}});
  meter.holds("a", 0);
  meter.received("a", 100);
  meter.finished("a");
  meter.expect({{"b", 50}});
  EXPECT_EQ(Read(meter), Pair(100, 150));
}

}  // namespace
}  // namespace updater::states
