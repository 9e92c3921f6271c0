// The tasks at the edges of a run: the firewall check that opens it, the elevated start of the
// firewall mode, the error message, and the two ways out (the player, or the process ending).

#include <stdlib.h>
#include <sys/wait.h>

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

namespace updater::tasks {
namespace {

namespace fs = boost::filesystem;
using Strings = std::vector<std::string>;

// Base for the tests that run these tasks against a fake window. The service URLs, the data folder
// and the firewall store are all chosen through environment variables, so they are set before a
// test creates its window.
class EdgeTasksTest : public HttpsTest {
 protected:
  void SetUp() override {
    HttpsTest::SetUp();
    setenv("CORVANTA_SERVICE_URL", RefusingUrl("").c_str(), 1);
    setenv("CORVANTA_UPDATE_SERVER_URL", RefusingUrl("").c_str(), 1);
    // Data written below this folder goes to a temporary one instead of the user's home.
    setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv(platform::kFirewallStoreSetting);
    unsetenv("XDG_DATA_HOME");
    unsetenv("CORVANTA_UPDATE_SERVER_URL");
  }

  // Selects the firewall store for the tasks run afterwards. The file need not exist, and a later
  // call replaces the earlier choice, which lets a loop go through several stores.
  void useStore(const fs::path& store) {
    setenv(platform::kFirewallStoreSetting, store.c_str(), 1);
  }

  // One enabled entry as a JSON object; the caller adds the brackets and commas of the list. Path
  // and name are inserted unescaped, so they must not contain quotes or backslashes.
  static std::string Exception(const fs::path& path, const char* name) {
    return R"({"path":")" + path.string() + R"(","name":")" + name + R"(","enabled":true})";
  }

  TempFolder data_;
  TempFolder store_;
};

TEST_F(EdgeTasksTest, FolderStepFollowsAtOnceWhenTheExceptionsExistOrCannotBeAsked) {
  const std::string both = "[" + Exception(GetExecutablePath(), kUpdaterExceptionName) + "," +
                           Exception(GetPlayerPath(GetProgramFolder()), kPlayerExceptionName) + "]";
  // Both exceptions present, a store in a folder that does not exist, and JSON that breaks off: a
  // store that cannot be read is treated like one with nothing missing.
  for (const fs::path& store :
       {store_.write("present/firewall.json", both), store_.path() / "missing/firewall.json",
        store_.write("broken/firewall.json", "[{")}) {
    useStore(store);
    FakeUpdaterWindow window;
    EXPECT_TRUE(CheckFirewallTask(&window).process());
    // The folder step runs and, the tests' program folder holding a "lib", picks it.
    ASSERT_TRUE(window.awaitScreen(Screen::kUpdate)) << store;
    // Waiting for the update screen would also succeed after another screen, so the first one is
    // checked too.
    EXPECT_EQ(window.screens().front(), Screen::kUpdate) << store;
  }
}

TEST_F(EdgeTasksTest, MissingOrDisabledExceptionShowsTheFirewallScreenOnly) {
  // The updater's own exception is enabled and only the player's is not, so one unusable exception
  // is enough to show the screen.
  const std::string disabled = "[" + Exception(GetExecutablePath(), kUpdaterExceptionName) + "," +
                               R"({"path":")" + GetPlayerPath(GetProgramFolder()).string() +
                               R"(","name":"Corvanta Client Player","enabled":false}])";
  for (const fs::path& store : {store_.write("empty/firewall.json", "[]"),
                                store_.write("disabled/firewall.json", disabled)}) {
    useStore(store);
    FakeUpdaterWindow window;
    EXPECT_TRUE(CheckFirewallTask(&window).process());
    // With the pool stopped, no task of it can add a screen or a folder while the results are
    // read.
    window.model().pool().AbortStop();
    EXPECT_EQ(window.screens(), std::vector<Screen>{Screen::kFirewall}) << store;
    // No usable folders were stored, so the folder step has not done its work behind the firewall
    // screen.
    EXPECT_EQ(window.model().updateState().getUsableFolders(), Strings{}) << store;
  }
}

TEST_F(EdgeTasksTest, AddingTheRuleStartsThisProgramElevatedInFirewallMode) {
  TempFolder bin;
  const fs::path record = bin.path() / "pkexec-argv.bin";
  // A replacement for pkexec that writes its arguments, each ended by a NUL, to a ".partial" file
  // and then renames it. The awaited name therefore appears only with complete content.
  const fs::path pkexec = bin.write(
      "pkexec", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record.string() + ".partial'\nmv '" +
                    record.string() + ".partial' '" + record.string() + "'\n");
  // Without execute permission the script could not be started from PATH.
  fs::permissions(pkexec, fs::perms::owner_all);
  // Copied into a string, since the pointer from getenv may no longer be valid once setenv changes
  // the variable.
  const std::string path = getenv("PATH");
  setenv("PATH", (bin.path().string() + ":" + path).c_str(), 1);
  const bool result = StartAddFirewallRule().process();
  setenv("PATH", path.c_str(), 1);

  EXPECT_TRUE(result);
  EXPECT_EQ(SplitAtNul(AwaitFile(record)), (Strings{GetExecutablePath().string(), "--firewall"}));
  // Collects the finished child, which would otherwise stay a zombie and could be picked up by a
  // later waitpid(-1) in this process.
  int status = 0;
  EXPECT_GT(waitpid(-1, &status, 0), 0);
}

TEST_F(EdgeTasksTest, AFailedElevatedStartStillSucceeds) {
  const std::string path = getenv("PATH");
  TempFolder empty;
  // PATH holds only an empty folder, so pkexec is not found. The failure shows in the log and not
  // in the result.
  setenv("PATH", empty.path().c_str(), 1);
  const bool result = StartAddFirewallRule().process();
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(result);
  EXPECT_FALSE(log_.messagesOf("createHProcess").empty());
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
  // Each string is a raw command line, followed by the arguments expected from it. The quoted
  // q\"uote arrives as q"uote, the doubled backslash after tail as a single one, "" as an empty
  // argument, and the trailing space adds nothing.
  const std::vector<Case> cases = {
      {R"("--branch=beta" "two words" "q\"uote" "tail\\" "" )",
       {"--branch=beta", "two words", "q\"uote", "tail\\", ""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // Otherwise AwaitFile could return the record of the previous pass.
    fs::remove(recordPath());
    FakeUpdaterWindow window("", c.arguments);
    choose(window);
    EXPECT_TRUE(ExitTask(ExitTask::kStartPlayer, &window).process());
    EXPECT_EQ(window.closeRequests(), 1);
    const Strings recorded = SplitAtNul(AwaitFile(recordPath()));
    // The comparison below steps back from the end by this many entries, 6 in the first case and 1
    // in the second, so a shorter record must stop the test.
    ASSERT_GE(recorded.size(), 1 + c.argv.size());
    // Only the chosen folder holds this player; its argv[0] is the program's file name.
    Strings expected = {"Corvanta.exe"};
    expected.insert(expected.end(), c.argv.begin(), c.argv.end());
    // Only the tail is compared, so entries recorded ahead of the player's own argv[0] are
    // ignored.
    EXPECT_EQ(Strings(recorded.end() - expected.size(), recorded.end()), expected);
    int status = 0;
    waitpid(-1, &status, 0);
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
  // A second task object, so what prevents another start is kept in the window's model and not in
  // the task.
  EXPECT_TRUE(ExitTask(ExitTask::kStartPlayer, &window).process());
  AwaitFile(recordPath());
  int status = 0;
  waitpid(-1, &status, 0);
  // Another attempt would have logged a second message.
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
