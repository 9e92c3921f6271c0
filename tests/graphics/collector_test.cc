#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "modules/collector/section_statistics.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(SectionStatisticsTest, CountsDurationsAndIntervalsPerSection) {
  collector::SectionStatistics stats;
  // Begins at 0, 10 000 and 30 000 us, each lasting 1 000, 2 000 and 3 000 us.
  const uint64_t begins[] = {0, 10000, 30000};
  const uint64_t durations[] = {1000, 2000, 3000};
  for (int i = 0; i < 3; ++i) {
    stats.begin("SWAP BUFFERS", begins[i]);
    stats.end("SWAP BUFFERS", begins[i] + durations[i]);
  }
  stats.begin("other \"quoted\"", 5);
  stats.end("never begun", 7);  // no begin: ignored

  rapidjson::Document report;
  report.Parse(stats.report().c_str());
  ASSERT_FALSE(report.HasParseError()) << stats.report();
  const auto& sections = report["sections"];
  ASSERT_TRUE(sections.HasMember("SWAP BUFFERS"));
  EXPECT_FALSE(sections.HasMember("never begun"));
  const auto& swap = sections["SWAP BUFFERS"];
  EXPECT_EQ(swap["count"].GetUint64(), 3u);
  EXPECT_EQ(swap["duration_us"]["count"].GetUint64(), 3u);
  EXPECT_EQ(swap["duration_us"]["min"].GetUint64(), 1000u);
  EXPECT_EQ(swap["duration_us"]["max"].GetUint64(), 3000u);
  EXPECT_EQ(swap["interval_us"]["count"].GetUint64(), 2u);
  EXPECT_EQ(swap["interval_us"]["min"].GetUint64(), 10000u);
  EXPECT_EQ(swap["interval_us"]["max"].GetUint64(), 20000u);
  EXPECT_EQ(swap["interval_us"]["median"].GetUint64(), 20000u);
  const auto& other = sections["other \"quoted\""];
  EXPECT_EQ(other["count"].GetUint64(), 1u);
  EXPECT_EQ(other["duration_us"]["count"].GetUint64(), 0u);  // still open
}

// The demo program loads the collector from its "lib" folder at its first buffer swap; the module
// writes its report when the program ends.
TEST(CollectorModuleTest, ReportsTheRenderThreadsSwaps) {
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "needs an X display";
  TempFolder folder;
  const auto report_path = folder.path() / "report.json";
  // Leak checking is off for the child: under AddressSanitizer even a bare GLFW program reports
  // two small blocks of the OpenGL and X libraries at exit.
  const std::string command = "ASAN_OPTIONS=detect_leaks=0 CORVANTA_COLLECTOR_REPORT='" +
                              report_path.string() + "' '" + CORVANTA_DEMO_PATH + "' --seconds 1.5";
  ASSERT_EQ(std::system(command.c_str()), 0);
  rapidjson::Document report;
  const std::string text = ReadFileText(report_path);
  report.Parse(text.c_str());
  ASSERT_FALSE(report.HasParseError()) << text;
  const auto& swap = report["sections"]["SWAP BUFFERS"];
  // How many frames come in 1.5 s depends on the machine; a few are enough to have intervals.
  const uint64_t count = swap["count"].GetUint64();
  EXPECT_GE(count, 3u);
  EXPECT_EQ(swap["duration_us"]["count"].GetUint64(), count);
  EXPECT_EQ(swap["interval_us"]["count"].GetUint64(), count - 1);
  // Paced to at most 120 frames a second, whole-millisecond sleeps included.
  EXPECT_GE(swap["interval_us"]["median"].GetUint64(), 7500u);
}

}  // namespace
