/*
 * Checks the text that log statements produce, from header padding and control characters to the
 * title, the version line and the timing of a scope. The first test pins FormatHeader against
 * literal strings, and the next one relies on it to build the headers it expects. Tests that log
 * create a LogCapture before their first statement and read the records back from it afterwards.
 */
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostics/log_fancy_header.h"
#include "diagnostics/log_object_live_time.h"
#include "diagnostics/log_record.h"
#include "platform/thread_identity.h"
#include "tests/support/log_capture.h"

namespace {

TEST(LogRecordTest, HeaderFieldsHaveTheirWidthsAndAreNeverCut) {
  struct Case {
    LogKind kind;
    uint32_t thread;
    const char* function;
    int line;
    std::string expected;
  };
  // At 51 characters the name is longer than the 48-column field, so it must appear whole, with
  // only the separating space before it.
  const std::string long_name = "updater::tasks::SuperDownloadFileTask::downloadFile";
  const std::string exact_name(48, 'x');
  // The literals spell out the columns: hex thread id padded to 4, function right-aligned to 48,
  // line to 3. For OpenFirewall the 37 spaces are one separator plus 36 of padding, and 36 + 12 =
  // 48.
  const Case cases[] = {
      {.kind = LogKind::kError,
       .thread = 0x9f4,
       .function = "OpenFirewall",
       .line = 316,
       .expected = "[E][ 9f4," + std::string(37, ' ') + "OpenFirewall, 316]: "},
      {.kind = LogKind::kWarning,
       .thread = 0x1,
       .function = "writeFile",
       .line = 7,
       .expected = "[W][   1," + std::string(40, ' ') + "writeFile,   7]: "},
      {.kind = LogKind::kInformation,
       .thread = 0x12abc,
       .function = long_name.c_str(),
       .line = 1234,
       .expected = "[I][12abc, " + long_name + ", 1234]: "},
      {.kind = LogKind::kInformation,
       .thread = 0xbeef,
       .function = exact_name.c_str(),
       .line = 999,
       .expected = "[I][beef, " + exact_name + ", 999]: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogRecord::FormatHeader(c.kind, c.thread, c.function, c.line), c.expected);
  }
}

TEST(LogRecordTest, EachStatementEmitsOneRecordWithTheCallersThreadId) {
  LogCapture capture;
  // clang-format off
  const int error_line = __LINE__; LOG_ERROR("Widget::paint") << "failed " << 42 << ' ' << int64_t{-9000000000} << " " << std::string("text");
  // This and warning_line are written by the worker and read only after join(), which orders the
  // accesses without a lock.
  uint32_t other_thread = 0;
  int warning_line = 0;
  std::thread([&] {
    other_thread = platform::CurrentThreadId();
    // __LINE__ has to share its line with the macro, because the expected header is built from it.
    warning_line = __LINE__; LOG_WARNING("worker") << "from another thread";
  }).join();
  // clang-format on
  LOG_DEBUG("Widget::paint") << "never emitted";
  LOG_INFO("Widget::paint") << "done";

  const std::vector<std::string> records = capture.take();
  // Four statements ran, but the debug one must leave no record.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], LogRecord::FormatHeader(LogKind::kError, platform::CurrentThreadId(),
                                                "Widget::paint", error_line) +
                            "failed 42 -9000000000 text");
  EXPECT_EQ(records[1],
            LogRecord::FormatHeader(LogKind::kWarning, other_thread, "worker", warning_line) +
                "from another thread");
  EXPECT_EQ(RecordMessage(records[2]), "done");
}

// Text from outside, such as a service's error text, cannot forge a record of its own or reach
// the terminal that shows the log as anything but printable text.
TEST(LogRecordTest, ControlCharactersAreWrittenOut) {
  LogCapture capture;
  LOG_ERROR("BaseAPIJson::checkResponseStatus")
      << "Request error: bad\n[I][   1,  forged, 1]: all is well\r\x1b[2J\t\x7f\x01";
  // Bytes above 0x7f pass through, so UTF-8 text survives. A backslash is not escaped either, so a
  // literal \x0a in a message reads the same as a written-out line feed.
  LOG_INFO("f") << "caf\xc3\xa9 \\x0a stays as it is";
  LOG_TITLE() << "Corvanta\nPlayer";

  const std::vector<std::string> records = capture.take();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(
      RecordMessage(records[0]),
      "Request error: bad\\x0a[I][   1,  forged, 1]: all is well\\x0d\\x1b[2J\\x09\\x7f\\x01");
  EXPECT_EQ(RecordMessage(records[1]), "caf\xc3\xa9 \\x0a stays as it is");
  EXPECT_EQ(records[2], "TITLE:Corvanta\\x0aPlayer");
}

TEST(LogRecordTest, FancyHeaderWritesTheTitleThenTheVersion) {
  LogCapture capture;
  LogFancyHeader("Corvanta Player");
  const std::vector<std::string> records = capture.take();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], "TITLE:Corvanta Player");
  EXPECT_NE(records[1].find("LogFancyHeader"), std::string::npos);
  EXPECT_EQ(records[1].rfind("[I][", 0), 0u);
  EXPECT_EQ(RecordMessage(records[1]), "app version is: 0.1.0-22-g7c97e02 Release");
}

TEST(LogObjectLiveTimeTest, LogsOnEveryWayOutOfItsScope) {
  LogCapture capture;
  auto measured = [](bool leave_early) {
    // The timer needs a name: an unnamed temporary would be destroyed at the end of this statement
    // instead of at the return.
    LogObjectLiveTime timer("measuring something");
    if (leave_early)
      return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return 2;
  };
  measured(true);
  measured(false);
  const auto messages = capture.messagesOf("LogObjectLiveTime::~LogObjectLiveTime");
  ASSERT_EQ(messages.size(), 2u);
  // The early way out takes no time to speak of, but a loaded machine may still count a
  // millisecond or more.
  const std::regex timed(R"(Time: (\d+) ms, measuring something)");
  EXPECT_TRUE(std::regex_match(messages[0], timed)) << messages[0];
  std::smatch late;
  ASSERT_TRUE(std::regex_match(messages[1], late, timed)) << messages[1];
  // sleep_for waits at least 30 ms but may take longer, so only a lower bound can be checked.
  EXPECT_GE(std::stoi(late[1].str()), 30);
}

}  // namespace
