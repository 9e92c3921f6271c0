#include "system/process_launch.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "app/core/folders.h"
#include "platform/command_line_split.h"
#include "tests/support/log_capture.h"
#include "tests/support/posix_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/record_summary.h"

namespace {

namespace fs = boost::filesystem;
using Records = std::vector<std::string>;
using Strings = std::vector<std::string>;

// What the argv recorder saw.
struct Recorded {
  std::string folder;
  Strings descriptors;
  Strings argv;
};

Recorded ParseRecord(const std::string& text) {
  Recorded recorded;
  Strings items = SplitAtNul(text);
  if (items.empty())
    return recorded;
  recorded.folder = items[0];
  size_t i = 1;
  for (; i < items.size() && items[i].rfind("fd:", 0) == 0; ++i)
    recorded.descriptors.push_back(items[i]);
  recorded.argv.assign(items.begin() + static_cast<long>(i), items.end());
  return recorded;
}

// Installs the argv recorder as the player of a fresh program folder and tells it where to write.
class ProcessLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(GetLibFolder(folder_.path()));
    fs::copy_file(ARGV_RECORDER_BINARY, player());
    setenv("ARGV_RECORD_FILE", recordPath().c_str(), 1);
  }
  void TearDown() override { unsetenv("ARGV_RECORD_FILE"); }

  fs::path player() const { return GetPlayerPath(folder_.path()); }
  // Puts another program in the player's place.
  void installPlayer(const fs::path& program) const {
    fs::copy_file(program, player(), fs::copy_options::overwrite_existing);
  }
  fs::path recordPath() const { return folder_.path() / "argv.bin"; }

  // Starts `command` unelevated, waits for the child and returns what it recorded.
  Recorded launchAndRecord(const ProcessCommand& command) {
    fs::remove(recordPath());
    platform::ProcessInformation information;
    createHProcess(&information, command, false);
    EXPECT_GT(information.process_id, 0);
    if (information.process_id <= 0)
      return {};
#if defined(_WIN32)
    // Only the child's id is kept (its handles are closed): its record, renamed into place when
    // complete, tells that it ran.
    return ParseRecord(AwaitFile(recordPath()));
#else
    int status = 0;
    EXPECT_EQ(waitpid(information.process_id, &status, 0), information.process_id);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return ParseRecord(ReadFileText(recordPath()));
#endif
  }

  TempFolder folder_;
  LogCapture log_;
};

const std::vector<Strings> kArgumentLists = {
    {},
    {"--branch=beta"},
    {"two words", "tab\tinside", "  padded  "},
    {"quote\"inside", "\"leading", "trailing\"", "\"\""},
    {"C:\\folder\\", "odd\\\\\\", "a\\\\\"b", "\\\\server\\share"},
    {""},
    {"", "after empty", ""},
    {"--name=\xc3\xbcnic\xc3\xb6"
     "de \xe2\x9c\x93",
     "--x=1 --y=2"},
};

bool IsAscii(const Strings& arguments) {
  for (const std::string& argument : arguments) {
    for (const char c : argument) {
      if (static_cast<unsigned char>(c) >= 0x80)
        return false;
    }
  }
  return true;
}

// Players split their command line by different rules: the argv recorder with
// CommandLineToArgvW, and on Windows a player whose arguments come from the C runtime's plain
// main(argc, argv), whose rules differ for text right after a quoted program name. Its argv is in
// the ANSI code page, so it gets the lists that page can hold.
struct PlayerProgram {
  const char* path;
  bool asciiOnly;
};
const std::vector<PlayerProgram> kPlayers = {
    {ARGV_RECORDER_BINARY, false},
#if defined(_WIN32)
    {CRT_ARGV_RECORDER_BINARY, true},
#endif
};

TEST_F(ProcessLaunchTest, PlayerReceivesExactlyThePassedThroughArguments) {
  size_t starts = 0;
  for (const PlayerProgram& program : kPlayers) {
    SCOPED_TRACE(program.path);
    installPlayer(program.path);
    for (const Strings& arguments : kArgumentLists) {
      if (program.asciiOnly && !IsAscii(arguments))
        continue;
      // The updater's argument string: every argument quoted by the Windows rules and followed by
      // a space, appended after the quoted program name.
      std::string raw;
      for (const std::string& argument : arguments)
        raw += platform::QuoteWindowsArgument(argument) + " ";
      ProcessCommand command;
      command.executable = player();
      if (!raw.empty()) {
        command.useRawArguments = true;
        command.setRawArguments(raw);
      }
      const Recorded recorded = launchAndRecord(command);
      ++starts;
      Strings expected = {"Corvanta.exe"};
      expected.insert(expected.end(), arguments.begin(), arguments.end());
      EXPECT_EQ(recorded.argv, expected) << "raw text: " << raw;
      EXPECT_EQ(recorded.folder, fs::current_path().string());
    }
  }
  // One information record per start and nothing else.
  EXPECT_EQ(SummarizeRecords(log_.take()), Records(starts, "I createHProcess: startup result 1"));
}

TEST_F(ProcessLaunchTest, ArgumentListArrivesUnchanged) {
  for (const PlayerProgram& program : kPlayers) {
    SCOPED_TRACE(program.path);
    installPlayer(program.path);
    for (const Strings& arguments : kArgumentLists) {
      if (program.asciiOnly && !IsAscii(arguments))
        continue;
      ProcessCommand command;
      command.executable = player();
      command.arguments = arguments;
      Strings expected = {"Corvanta.exe"};
      expected.insert(expected.end(), arguments.begin(), arguments.end());
      EXPECT_EQ(launchAndRecord(command).argv, expected);
    }
  }
}

#if !defined(_WIN32)
// Windows starts the player without inherited handles (bInheritHandles false); only Linux has
// descriptors to leak.
TEST_F(ProcessLaunchTest, ChildInheritsNoDescriptorBeyondTheStandardOnes) {
  const int leaked = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaked, 0);
  ProcessCommand command;
  command.executable = player();
  const Recorded recorded = launchAndRecord(command);
  close(leaked);
  EXPECT_EQ(recorded.argv, Strings{"Corvanta.exe"});
  EXPECT_EQ(recorded.descriptors, Strings{});
}

#endif

TEST_F(ProcessLaunchTest, FailedStartLogsResultZeroAndTheErrorNumber) {
  const fs::path not_executable = folder_.write("lib/data.bin", "not a program");
#if defined(_WIN32)
  // ERROR_FILE_NOT_FOUND and ERROR_BAD_EXE_FORMAT; a name with an unpaired surrogate (which has
  // no UTF-8 form) is looked for as it is.
  const std::vector<std::pair<fs::path, int>> cases = {
      {folder_.path() / "lib" / "missing.exe", 2},
      {not_executable, 193},
      {folder_.path() / "lib" / L"missing-\xD800.exe", 2},
  };
#else
  ASSERT_EQ(chmod(not_executable.c_str(), 0644), 0);
  const std::vector<std::pair<fs::path, int>> cases = {
      {folder_.path() / "lib" / "missing.exe", ENOENT},
      {not_executable, EACCES},
  };
#endif
  for (const auto& [path, error] : cases) {
    ProcessCommand command;
    command.executable = path;
    command.arguments = {"--x"};
    platform::ProcessInformation information;
    createHProcess(&information, command, false);
    EXPECT_EQ(information.process_id, 0);
    EXPECT_EQ(SummarizeRecords(log_.take()),
              (Records{"I createHProcess: startup result 0",
                       "E createHProcess: startup error " + std::to_string(error)}))
        << path;
  }
}

TEST_F(ProcessLaunchTest, NullInformationStartsNothingAndLogsNothing) {
  ProcessCommand command;
  command.executable = player();
  command.arguments = {"--x"};
  createHProcess(nullptr, command, false);
  createHProcess(nullptr, command, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(recordPath()));
  EXPECT_EQ(SummarizeRecords(log_.take()), Records{});
}

#if defined(_WIN32)
// Windows asks the user for administrator rights (ShellExecuteExW "runas"); Wine has no such
// prompt and starts the program at once, so its arguments can be checked.
TEST_F(ProcessLaunchTest, ElevatedStartPassesTheArgumentListOnly) {
  const std::vector<Strings> lists = {{"--firewall"}, {}, {"two words", "q\"uote", "tail\\"}};
  for (const Strings& arguments : lists) {
    fs::remove(recordPath());
    ProcessCommand command;
    command.executable = player();
    command.arguments = arguments;
    // The raw text is for unelevated starts only.
    command.useRawArguments = true;
    command.setRawArguments("\"--injected\" ");
    platform::ProcessInformation information;
    information.process_id = 4242;
    createHProcess(&information, command, true);

    const Recorded recorded = ParseRecord(AwaitFile(recordPath()));
    ASSERT_FALSE(recorded.argv.empty());
    EXPECT_TRUE(fs::equivalent(fs::path(recorded.argv[0]), player())) << recorded.argv[0];
    EXPECT_EQ(Strings(recorded.argv.begin() + 1, recorded.argv.end()), arguments);
    EXPECT_EQ(information.process_id, 4242);
  }
  EXPECT_EQ(SummarizeRecords(log_.take()), Records{});
}

// A failed elevated start is not tested on Windows: the call has no mask bits, so the shell
// reports a missing program in a message box that waits for the user (under Wine on Xvfb, nobody).
#else
// Puts a fake `pkexec` first on PATH: a script that records its arguments the way the argv
// recorder does. The real pkexec is never run.
class ElevatedLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = getenv("PATH");
    old_path_ = path ? path : "";
    const fs::path script =
        folder_.write("bin/pkexec",
                      "#!/bin/sh\n"
                      "printf '%s\\0' \"$@\" > '" +
                          recordPath().string() +
                          ".partial'\n"
                          "mv '" +
                          recordPath().string() + ".partial' '" + recordPath().string() + "'\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    setenv("PATH", ((folder_.path() / "bin").string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

  fs::path recordPath() const { return folder_.path() / "pkexec-argv.bin"; }

  TempFolder folder_;
  LogCapture log_;
  std::string old_path_;
};

TEST_F(ElevatedLaunchTest, StartsTheExecutableThroughPkexecWithTheArgumentList) {
  const std::vector<Strings> lists = {{"--firewall"}, {}, {"two words", "q\"uote", "tail\\"}};
  for (const Strings& arguments : lists) {
    fs::remove(recordPath());
    ProcessCommand command;
    command.executable = "/opt/corvanta/corvanta-updater";
    command.arguments = arguments;
    // The raw text is for unelevated starts only.
    command.useRawArguments = true;
    command.setRawArguments("\"--injected\" ");
    platform::ProcessInformation information;
    information.process_id = 4242;
    createHProcess(&information, command, true);

    Strings expected = {"/opt/corvanta/corvanta-updater"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(SplitAtNul(AwaitFile(recordPath())), expected);
    EXPECT_EQ(information.process_id, 4242);
    // Reap the fake pkexec, which the launch itself never waits for.
    int status = 0;
    EXPECT_GT(waitpid(-1, &status, 0), 0);
  }
  EXPECT_EQ(SummarizeRecords(log_.take()), Records{});
}

TEST_F(ElevatedLaunchTest, MissingPkexecLogsTheErrorNumber) {
  const fs::path empty = folder_.path() / "empty";
  fs::create_directories(empty);
  setenv("PATH", empty.c_str(), 1);
  ProcessCommand command;
  command.executable = "/opt/corvanta/corvanta-updater";
  command.arguments = {"--firewall"};
  platform::ProcessInformation information;
  createHProcess(&information, command, true);
  EXPECT_EQ(SummarizeRecords(log_.take()),
            Records{"E createHProcess: startup error " + std::to_string(ENOENT)});
}

#endif

}  // namespace
