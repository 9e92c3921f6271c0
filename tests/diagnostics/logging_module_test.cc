/*
 * Drives the built logging module through its exported C functions, then checks the files it
 * leaves on disk. The environment decides where the log goes, so each test sets it before
 * constructing LoggingModule: CORVANTA_LOG_FILE names the file directly, and without it the log is
 * updater.log under the state folder. Each TempFolder is declared before the module, so the module
 * is unloaded before the folder object is destroyed.
 */
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "platform/dynamic_module.h"
#include "tests/support/posix_environment.h"
#include "tests/support/temp_folder.h"

namespace {

// The reference logging module, opened directly as the program would find it.
class LoggingModule {
 public:
  LoggingModule() {
    // Absolute for the system it runs on: on Windows the build's path ("/work/...") has no drive.
    handle_ = platform::LoadModule(boost::filesystem::absolute(LOGGING_MODULE_PATH));
    // ASSERT_* cannot be used in a constructor, so a failed load is recorded and the lookups below
    // still run.
    EXPECT_NE(handle_, nullptr);
    // These casts must be kept in step with the exported signatures by hand, since a symbol lookup
    // carries no type.
    push = reinterpret_cast<void (*)(const char*)>(platform::ModuleSymbol(handle_, "LOGAPIPush"));
    title = reinterpret_cast<void (*)(const char*)>(
        platform::ModuleSymbol(handle_, "LOGAPIPrintTitle"));
    flush = reinterpret_cast<void (*)()>(platform::ModuleSymbol(handle_, "LOGAPIFlushAll"));
    abort = reinterpret_cast<void (*)()>(platform::ModuleSymbol(handle_, "LOGAPIAbort"));
  }
  ~LoggingModule() { platform::UnloadModule(handle_); }
  void (*push)(const char*) = nullptr;
  void (*title)(const char*) = nullptr;
  void (*flush)() = nullptr;
  void (*abort)() = nullptr;

 private:
  platform::ModuleHandle handle_ = nullptr;
};

// A final newline adds no empty entry: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The trailing space belongs to the match, so suffix() starts at the record's own text.
const std::regex kTimestamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} )");

// The default folder: the user's state folder on Linux, the local application data on Windows.
#if defined(_WIN32)
constexpr char kStateVariable[] = "LOCALAPPDATA";
constexpr char kLogFolder[] = "Corvanta";
#else
constexpr char kStateVariable[] = "XDG_STATE_HOME";
constexpr char kLogFolder[] = "corvanta";
#endif

TEST(LoggingModuleTest, WritesTimestampedLinesToTheStateFolder) {
  TempFolder state;
  unsetenv("CORVANTA_LOG_FILE");
  setenv(kStateVariable, state.path().c_str(), 1);
  LoggingModule module;
  ASSERT_TRUE(module.push && module.title && module.flush && module.abort);
  module.title("Corvanta Player");
  module.push("[I][ 1f,  LogFancyHeader,   8]: app version is: x");
  module.flush();

  const auto lines = Lines(ReadFileText(state.path() / kLogFolder / "updater.log"));
  ASSERT_EQ(lines.size(), 2u);
  std::smatch match;
  ASSERT_TRUE(std::regex_search(lines[0], match, kTimestamp));
  EXPECT_EQ(match.position(0), 0);
  EXPECT_EQ(match.suffix().str(), "Corvanta Player");
  ASSERT_TRUE(std::regex_search(lines[1], match, kTimestamp));
  EXPECT_EQ(match.suffix().str(), "[I][ 1f,  LogFancyHeader,   8]: app version is: x");
}

TEST(LoggingModuleTest, ConcurrentRecordsNeverInterleave) {
  TempFolder folder;
  setenv("CORVANTA_LOG_FILE", (folder.path() / "log.txt").c_str(), 1);
  LoggingModule module;
  constexpr int kThreads = 4;
  constexpr int kRecords = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRecords; ++i) {
        const std::string text = "thread " + std::to_string(t) + " record " + std::to_string(i) +
                                 " " + std::string(100, static_cast<char>('a' + t));
        module.push(text.c_str());
      }
    });
  }
  for (auto& thread : threads)
    thread.join();

  // No flush comes first: the test expects the records to be in the file once the pushing threads
  // have ended.
  const auto lines = Lines(ReadFileText(folder.path() / "log.txt"));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kRecords));
  std::set<std::string> seen;
  // One letter and 99 repeats up to the line's end make the 100-character tail, so a tail broken
  // by another thread's text does not match.
  const std::regex record(R"(thread (\d) record (\d+) ([a-d])\3{99}$)");
  for (const std::string& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match, record)) << line;
    EXPECT_EQ(match[3].str()[0], 'a' + std::stoi(match[1].str()));
    // Keys such as "2/17" collapse repeats, so 8000 lines with 8000 distinct keys mean that no
    // record was lost or written twice.
    seen.insert(match[1].str() + "/" + match[2].str());
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kRecords));
  unsetenv("CORVANTA_LOG_FILE");
}

TEST(LoggingModuleTest, RotatesOnceWhenTheFileWouldPassItsCap) {
  TempFolder folder;
  const auto log = folder.path() / "log.txt";
  setenv("CORVANTA_LOG_FILE", log.c_str(), 1);
  LoggingModule module;
  const std::string text(1000, 'r');
  // 8 MiB cap: 10 000 lines of ~1 KiB pass it once, 20 000 twice.
  for (int i = 0; i < 20000; ++i)
    module.push(text.c_str());
  module.push("last record");
  module.abort();

  const auto older = folder.path() / "log.txt.1";
  ASSERT_TRUE(boost::filesystem::exists(older));
  // About 1,028 bytes a line (1,000 of text, 27 of timestamp, a newline) make some 20.5 million
  // bytes, more than two caps of 8,388,608. The log has therefore rotated twice, and the second
  // rotation must replace log.txt.1 rather than add another file.
  EXPECT_FALSE(boost::filesystem::exists(folder.path() / "log.txt.2"));
  EXPECT_LE(boost::filesystem::file_size(log), 8u * 1024 * 1024);
  EXPECT_LE(boost::filesystem::file_size(older), 8u * 1024 * 1024);
  // A nearly full older file shows that rotation waits until the cap is close.
  EXPECT_GT(boost::filesystem::file_size(older), 7u * 1024 * 1024);
  const auto lines = Lines(ReadFileText(log));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("last record"), std::string::npos);
  unsetenv("CORVANTA_LOG_FILE");
}

TEST(LoggingModuleTest, UnwritableLocationIsIgnoredQuietly) {
  TempFolder folder;
  // The log's folder would have to be where a file already is.
  const auto blocker = folder.write("blocker", "keep me");
  setenv("CORVANTA_LOG_FILE", (blocker / "log.txt").c_str(), 1);
  LoggingModule module;
  // Nothing is asserted about these calls themselves; they only have to return.
  module.title("nowhere");
  module.push("nowhere");
  module.flush();
  unsetenv("CORVANTA_LOG_FILE");
  EXPECT_TRUE(boost::filesystem::is_regular_file(blocker));
  EXPECT_EQ(ReadFileText(blocker), "keep me");
}

}  // namespace
