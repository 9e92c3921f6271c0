/*
 * Starts the built updater as a child process and judges it from outside, by exit code, terminal
 * output and log lines. RunUpdater builds a shell command, waits for it to end, then reads back
 * the two files the child filled. The symbol test runs nm on the binary instead of starting it.
 */
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/temp_folder.h"

namespace {

struct UpdaterRun {
  int exit_code = -1;
  std::vector<std::string> log_lines;
  std::string output;  // stdout and stderr
};

// Runs the real updater, with the reference logging module beside it in lib/, writing to a
// private log file. `environment` goes before the command (e.g. "env -u DISPLAY").
UpdaterRun RunUpdater(const std::string& environment, const std::string& arguments) {
  TempFolder folder;
  const auto log = folder.path() / "updater.log";
  const auto output = folder.path() / "output.txt";
  // The shell splits `arguments`, so "--branch=beta --foo" reaches the updater as two flags. The
  // order of the redirections matters: stderr joins stdout once stdout already points at the file.
  const std::string command =
      environment + " CORVANTA_LOG_FILE=" + log.string() +
      " CORVANTA_FIREWALL_STORE=" + (folder.path() / "no-store" / "firewall.json").string() + " " +
      UPDATER_PATH + " " + arguments + " >" + output.string() + " 2>&1";
  UpdaterRun run;
  const int status = std::system(command.c_str());
  // system() gives a wait status, not the exit code: on Linux, exit code 1 arrives as 256. A shell
  // that did not exit normally gives -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = ReadFileText(output);
  const std::string text = ReadFileText(log);
  const std::regex timestamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} )");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts. A final newline adds no empty line: for "a\n"
    // start becomes 2, the size of the text, and the loop ends.
    if (end == std::string::npos)
      end = text.size();
    run.log_lines.push_back(std::regex_replace(text.substr(start, end - start), timestamp, ""));
    start = end + 1;
  }
  return run;
}

// The 35 spaces are one separator and 34 of padding, which bring the 14-letter name to the full
// 48-column field.
const std::regex kVersionRecord(
    R"(^\[I\]\[[ 0-9a-f]{3}[0-9a-f]+, {35}LogFancyHeader, +\d+\]: app version is: 0\.1\.0-22-g7c97e02 Release$)");

TEST(EntryTest, UnknownFlagsAndBadValuesDoNotEndTheRun) {
  struct Case {
    const char* arguments;
    const char* reported;  // what gflags says on the terminal
  };
  const Case cases[] = {
      {.arguments = "--branch=beta --foo", .reported = "unknown command line flag 'foo'"},
      {.arguments = "--firewall=maybe", .reported = "illegal value 'maybe'"},
      {.arguments = "", .reported = nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Without a display the window library cannot start: exit code 1, after the log header.
    const UpdaterRun run = RunUpdater("env -u DISPLAY", c.arguments);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    ASSERT_EQ(run.log_lines.size(), 2u) << run.output;
    EXPECT_EQ(run.log_lines[0], "Corvanta Player");
    EXPECT_TRUE(std::regex_match(run.log_lines[1], kVersionRecord)) << run.log_lines[1];
    if (c.reported) {
      EXPECT_NE(run.output.find(c.reported), std::string::npos) << run.output;
    }
  }
}

TEST(EntryTest, FirewallModeEndsWithZeroAndWritesNoHeader) {
  const UpdaterRun run = RunUpdater("env -u DISPLAY", "--firewall --branch=x");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // Other records may appear in this mode; just the version record must be missing.
  for (const std::string& line : run.log_lines)
    EXPECT_EQ(line.find("app version is"), std::string::npos);
}

TEST(EntryTest, VersionFlagBehavesAsTheFlagsLibraryDefines) {
  const UpdaterRun run = RunUpdater("", "--version");
  EXPECT_NE(run.output.find("0.1.0-22-g7c97e02"), std::string::npos) << run.output;
  EXPECT_TRUE(run.log_lines.empty());
}

TEST(EntryTest, ExportsTheHybridGraphicsHints) {
  TempFolder folder;
  const auto symbols = folder.path() / "symbols.txt";
  // In nm's listing D marks initialized and B zero-filled data, both global. The newline in the
  // patterns keeps a longer name from matching.
  ASSERT_EQ(
      std::system(
          ("nm -D --defined-only " + std::string(UPDATER_PATH) + " >" + symbols.string()).c_str()),
      0);
  const std::string text = ReadFileText(symbols);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"( [DB] NvOptimusEnablement\n)"))) << text;
  EXPECT_TRUE(
      std::regex_search(text, std::regex(R"( [DB] AmdPowerXpressRequestHighPerformance\n)")));
}

}  // namespace
