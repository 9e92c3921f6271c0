// The tasks at the edges of a run: the firewall check that opens it, the elevated start of the
// firewall mode, the error message, and the two ways out (the player, or the process ending).

#include <stdlib.h>

#if defined(_WIN32)
// Winsock 2 before windows.h, which would bring in the old Winsock that Asio cannot use.
#include <winsock2.h>

#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "app/core/folders.h"
#include "diagnostics/log_record.h"
#include "platform/built_in_settings.h"
#include "runtime/thread_pool.h"
#include "system/firewall.h"
#include "tests/support/https_test_fixture.h"
#include "tests/support/posix_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/tasks/fake_updater_window.h"
#include "updater/tasks/check_firewall_task.h"
#include "updater/tasks/error_task.h"
#include "updater/tasks/exit_task.h"
#include "updater/tasks/start_add_firewall_rule.h"

#if defined(_WIN32)
#include "platform/utf16_win.h"
#include "tests/system/fake_firewall_com_win.h"
#include "tests/system/start_record_win.h"
#endif

namespace updater::tasks {
namespace {

namespace fs = boost::filesystem;
using Strings = std::vector<std::string>;

#if defined(_WIN32)
constexpr char kFirewallModeRecordVariable[] = "EDGE_TASKS_FIREWALL_MODE_RECORD";

// Started by the test of the elevated start below, this test program finds the variable set: it
// then records its argv to the file the variable names (WriteStartRecord, without the folder) and
// ends before any test runs. It ends whatever its arguments: a copy that ran the tests would start
// another.
[[maybe_unused]] const bool kEndedAfterRecordingFirewallMode = [] {
  wchar_t target[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(
      platform::Utf16Of(kFirewallModeRecordVariable).c_str(), target, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return false;
  WriteStartRecord(target, /*withFolder=*/false);
  ExitProcess(0);
  return true;
}();
#endif

// What the firewall holds for the updater's or the player's exception.
enum class Exception { kMissing, kEnabled, kDisabled };

// Whether the firewall can be asked at all.
enum class Firewall {
  kAnswers,
  // Linux: the store's folder does not exist. Windows: the firewall's class is not registered.
  kAbsent,
  // Linux: the store cannot be parsed. Windows: the firewall service is stopped.
  kStopped,
};

struct FirewallCase {
  const char* label;
  Firewall firewall;
  Exception updater = Exception::kMissing;
  Exception player = Exception::kMissing;
};

// The firewall that CheckFirewall reaches is arranged as each system's is reached: the store named
// by CORVANTA_FIREWALL_STORE on Linux; fake firewall objects in the system's place on Windows
// (Wine's own firewall is not the test's to set up).
class EdgeTasksTest : public HttpsTest {
 protected:
  void SetUp() override {
    HttpsTest::SetUp();
    setenv("CORVANTA_SERVICE_URL", RefusingUrl("").c_str(), 1);
    setenv("CORVANTA_UPDATE_SERVER_URL", RefusingUrl("").c_str(), 1);
    setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
  }
  void TearDown() override {
#if defined(_WIN32)
    releaseFirewall();
#endif
    unsetenv(platform::kFirewallStoreSetting);
    unsetenv("XDG_DATA_HOME");
    unsetenv("CORVANTA_UPDATE_SERVER_URL");
  }

  void arrange(const FirewallCase& c) {
#if defined(_WIN32)
    // The fake before gives the system's objects back first: one fake at a time.
    releaseFirewall();
    firewall_ = std::make_unique<FakeFirewall>();
    if (c.firewall == Firewall::kAbsent)
      firewall_->addFault({.call = "CoCreateInstance", .code = REGDB_E_CLASSNOTREG});
    if (c.firewall == Firewall::kStopped)
      firewall_->addFault(
          {.call = "get_LocalPolicy", .code = HRESULT_FROM_WIN32(EPT_S_NOT_REGISTERED)});
    addEntry(GetExecutablePath(), kUpdaterExceptionName, c.updater);
    addEntry(GetPlayerPath(GetProgramFolder()), kPlayerExceptionName, c.player);
#else
    const fs::path folder = store_.path() / c.label;
    fs::path store = folder / "firewall.json";
    if (c.firewall == Firewall::kAbsent) {
      store = folder / "missing" / "firewall.json";
    } else if (c.firewall == Firewall::kStopped) {
      store_.write(c.label + std::string("/firewall.json"), "[{");
    } else {
      std::string entries;
      addEntry(entries, GetExecutablePath(), kUpdaterExceptionName, c.updater);
      addEntry(entries, GetPlayerPath(GetProgramFolder()), kPlayerExceptionName, c.player);
      store_.write(c.label + std::string("/firewall.json"), "[" + entries + "]");
    }
    setenv(platform::kFirewallStoreSetting, store.c_str(), 1);
#endif
  }

  TempFolder data_;

 private:
#if defined(_WIN32)
  void addEntry(const fs::path& path, const std::string& name, Exception state) {
    if (state != Exception::kMissing) {
      firewall_->addEntry({path.native(), std::wstring(name.begin(), name.end()),
                           state == Exception::kEnabled ? VARIANT_TRUE : VARIANT_FALSE});
    }
  }
  // Every reference and string the check was handed must be back.
  void releaseFirewall() {
    if (firewall_) {
      EXPECT_EQ(firewall_->outstanding(), Strings{});
      firewall_.reset();
    }
  }

  std::unique_ptr<FakeFirewall> firewall_;
#else
  static void addEntry(std::string& entries,
                       const fs::path& path,
                       const char* name,
                       Exception state) {
    if (state == Exception::kMissing)
      return;
    if (!entries.empty())
      entries += ",";
    entries += R"({"path":")" + path.string() + R"(","name":")" + name + R"(","enabled":)" +
               (state == Exception::kEnabled ? "true" : "false") + "}";
  }

  TempFolder store_;
#endif
};

TEST_F(EdgeTasksTest, FolderStepFollowsAtOnceWhenTheExceptionsExistOrCannotBeAsked) {
  const FirewallCase cases[] = {
      {"present", Firewall::kAnswers, Exception::kEnabled, Exception::kEnabled},
      {"absent", Firewall::kAbsent},
      {"stopped", Firewall::kStopped},
  };
  for (const FirewallCase& c : cases) {
    arrange(c);
    FakeUpdaterWindow window;
    EXPECT_TRUE(CheckFirewallTask(&window).process());
    // The folder step runs and, the tests' program folder holding a "lib", picks it.
    ASSERT_TRUE(window.awaitScreen(Screen::kUpdate)) << c.label;
    EXPECT_EQ(window.screens().front(), Screen::kUpdate) << c.label;
  }
}

TEST_F(EdgeTasksTest, MissingOrDisabledExceptionShowsTheFirewallScreenOnly) {
  const FirewallCase cases[] = {
      {"none", Firewall::kAnswers, Exception::kMissing, Exception::kMissing},
      {"player-missing", Firewall::kAnswers, Exception::kEnabled, Exception::kMissing},
      {"player-disabled", Firewall::kAnswers, Exception::kEnabled, Exception::kDisabled},
      {"updater-disabled", Firewall::kAnswers, Exception::kDisabled, Exception::kEnabled},
  };
  for (const FirewallCase& c : cases) {
    arrange(c);
    FakeUpdaterWindow window;
    EXPECT_TRUE(CheckFirewallTask(&window).process());
    window.model().pool().AbortStop();
    EXPECT_EQ(window.screens(), std::vector<Screen>{Screen::kFirewall}) << c.label;
    EXPECT_EQ(window.model().updateState().getUsableFolders(), Strings{}) << c.label;
  }
}

#if defined(_WIN32)
// Windows asks the user for administrator rights (ShellExecuteExW "runas"); Wine has no such
// prompt and starts the program at once. The program is this test program, which records how it
// was started and ends (above).
TEST_F(EdgeTasksTest, AddingTheRuleStartsThisProgramElevatedInFirewallMode) {
  const fs::path record = data_.path() / "firewall-mode-argv.bin";
  setenv(kFirewallModeRecordVariable, record.c_str(), 1);
  const bool result = StartAddFirewallRule().process();
  const Strings recorded = SplitAtNul(AwaitFile(record));
  // Only now: a copy started without the variable would run these tests.
  unsetenv(kFirewallModeRecordVariable);

  EXPECT_TRUE(result);
  ASSERT_FALSE(recorded.empty());
  EXPECT_TRUE(fs::equivalent(fs::path(recorded[0]), GetExecutablePath())) << recorded[0];
  EXPECT_EQ(Strings(recorded.begin() + 1, recorded.end()), Strings{"--firewall"});
  EXPECT_EQ(log_.messagesOf("createHProcess"), Strings{});
}

// A failed elevated start is not tested on Windows: the program started is this test program,
// which is there, and a start that fails makes the shell report it in a message box that waits
// for the user (under Wine on Xvfb, nobody).
#else
TEST_F(EdgeTasksTest, AddingTheRuleStartsThisProgramElevatedInFirewallMode) {
  TempFolder bin;
  const fs::path record = bin.path() / "pkexec-argv.bin";
  const fs::path pkexec = bin.write(
      "pkexec", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record.string() + ".partial'\nmv '" +
                    record.string() + ".partial' '" + record.string() + "'\n");
  fs::permissions(pkexec, fs::perms::owner_all);
  const std::string path = getenv("PATH");
  setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);
  const bool result = StartAddFirewallRule().process();
  setenv("PATH", path.c_str(), 1);

  EXPECT_TRUE(result);
  EXPECT_EQ(SplitAtNul(AwaitFile(record)), (Strings{GetExecutablePath().string(), "--firewall"}));
  int status = 0;
  EXPECT_GT(waitpid(-1, &status, 0), 0);
}

TEST_F(EdgeTasksTest, AFailedElevatedStartStillSucceeds) {
  const std::string path = getenv("PATH");
  TempFolder empty;
  setenv("PATH", empty.path().c_str(), 1);
  const bool result = StartAddFirewallRule().process();
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(result);
  EXPECT_FALSE(log_.messagesOf("createHProcess").empty());
}
#endif

// Linux: the started child is reaped, so that it does not outlive its test as a zombie. Windows
// has nothing to reap: the start closes the child's handles, and its record tells that it ran.
void ReapStartedChild() {
#if !defined(_WIN32)
  int status = 0;
  waitpid(-1, &status, 0);
#endif
}

// Installs a program that records its arguments in the player's place. It learns where to write
// from ARGV_RECORD_FILE, which the started process inherits.
class PlayerStartTest : public EdgeTasksTest {
 protected:
  void SetUp() override {
    EdgeTasksTest::SetUp();
    // copy_file does not create parent folders, so "lib" has to exist first.
    fs::create_directories(install_.path() / "lib");
    fs::copy_file(ARGV_RECORDER_BINARY, GetPlayerPath(install_.path()));
    setenv("ARGV_RECORD_FILE", recordPath().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ARGV_RECORD_FILE");
    EdgeTasksTest::TearDown();
  }

  // Stores the folder under a key and then selects that key; both calls must use the same one for
  // the player to be found in install_.
  void choose(FakeUpdaterWindow& window) {
    states::FolderChoice choice;
    choice.path = install_.path().string();
    window.model().updateState().setFolderChoice("user_install", choice);
    window.model().updateState().setSelectedFolder("user_install");
  }
  fs::path recordPath() const { return data_.path() / "player-argv.bin"; }

  TempFolder install_;
};

TEST_F(PlayerStartTest, PlayerStartsFromTheChosenFolderWithTheProgramsArgumentsAndTheWindowCloses) {
  struct Case {
    std::string arguments;
    Strings argv;
  };
  const std::vector<Case> cases = {
      {R"("--branch=beta" "two words" "q\"uote" "tail\\" "" )",
       {"--branch=beta", "two words", "q\"uote", "tail\\", ""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    fs::remove(recordPath());
    FakeUpdaterWindow window("", c.arguments);
    choose(window);
    EXPECT_TRUE(ExitTask(ExitTask::kStartPlayer, &window).process());
    EXPECT_EQ(window.closeRequests(), 1);
    const Strings recorded = SplitAtNul(AwaitFile(recordPath()));
    ASSERT_GE(recorded.size(), 1 + c.argv.size());
    // Only the chosen folder holds this player; its argv[0] is the program's file name.
    Strings expected = {"Corvanta.exe"};
    expected.insert(expected.end(), c.argv.begin(), c.argv.end());
    EXPECT_EQ(Strings(recorded.end() - expected.size(), recorded.end()), expected);
    ReapStartedChild();
  }
}

TEST_F(PlayerStartTest, MissingPlayerIsLoggedAndTheWindowClosesAllTheSame) {
  fs::remove(GetPlayerPath(install_.path()));
  FakeUpdaterWindow window;
  choose(window);
  EXPECT_TRUE(ExitTask(ExitTask::kStartPlayer, &window).process());
  EXPECT_EQ(window.closeRequests(), 1);
  EXPECT_TRUE(log_.contains("startup error 2"));
  // A failed start does not count as started, although process() reports success and the window
  // closes.
  EXPECT_FALSE(window.model().playerStarted());
}

TEST_F(PlayerStartTest, ThePlayerIsStartedOncePerRunHoweverOftenTheRunEnds) {
  FakeUpdaterWindow window;
  choose(window);
  EXPECT_TRUE(ExitTask(ExitTask::kStartPlayer, &window).process());
  EXPECT_TRUE(ExitTask(ExitTask::kStartPlayer, &window).process());
  AwaitFile(recordPath());
  ReapStartedChild();
  EXPECT_EQ(log_.messagesOf("createHProcess"), Strings{"startup result 1"});
  EXPECT_EQ(window.closeRequests(), 1);
  EXPECT_TRUE(window.model().playerStarted());
}

// Works until it is aborted, as a download does, then says so on the standard error; counts the
// aborts.
class BusyUntilAborted : public TaskBase {
 public:
  explicit BusyUntilAborted(int number) : number_(number) {}

  // Returns only once abort() has been called. The flag stays set, so an abort that comes first
  // lets it log once, set started_ and finish without entering the loop.
  bool process() override {
    LOG_INFO("BusyUntilAborted::process") << "busy worker";
    started_ = true;
    while (!aborted_.load())
      LOG_INFO("BusyUntilAborted::process") << "busy worker";
    std::fprintf(stderr, "worker %d finished\n", number_);
    return true;
  }
  // Called from a thread other than the one in process(), hence the atomics. The count is raised
  // before the flag, so whoever sees the flag set also sees the abort counted.
  void abort() override {
    ++aborts_;
    aborted_ = true;
  }
  bool started() const { return started_.load(); }
  int aborts() const { return aborts_.load(); }

 private:
  const int number_;
  std::atomic<bool> started_{false};
  std::atomic<bool> aborted_{false};
  std::atomic<int> aborts_{0};
};

TEST(UpdaterApiTest, DestroyingTheModelAbortsEachLivingTaskOnce) {
  // This second owner keeps the task alive after the model is gone, so its count can still be
  // read.
  auto task = std::make_shared<BusyUntilAborted>(0);
  {
    UpdaterApi model;
    model.pool().post(task);
    // The task must already be running when the block ends and destroys the model, or the abort of
    // a working task would not be tested.
    ASSERT_TRUE(WaitUntil([&] { return task->started(); }));
  }
  EXPECT_EQ(task->aborts(), 1);
}

// The error screen's "Exit" ends the run as the close button does: the window is asked to close
// and the process goes on to its normal end (which stops the pool and unloads the modules), rather
// than ending at once under the other threads.
TEST(ExitTaskTest, EndingTheProcessClosesTheWindowAndLeavesThePoolToItsTeardown) {
  FakeUpdaterWindow window;
  auto worker = std::make_shared<BusyUntilAborted>(0);
  window.model().pool().post(worker);
  ASSERT_TRUE(WaitUntil([&] { return worker->started(); }));

  EXPECT_TRUE(ExitTask(ExitTask::kEndProcess, &window).process());

  EXPECT_EQ(window.closeRequests(), 1);
  // The worker is still busy after the exit task, which neither aborted it nor stopped its pool.
  EXPECT_EQ(worker->aborts(), 0);
  EXPECT_FALSE(window.model().pool().impl()->isStopped());
  EXPECT_FALSE(window.model().playerStarted());
  window.model().pool().AbortStop();
  // The count was 0 before AbortStop, so this one abort came from stopping the pool.
  EXPECT_EQ(worker->aborts(), 1);
}

}  // namespace
}  // namespace updater::tasks
