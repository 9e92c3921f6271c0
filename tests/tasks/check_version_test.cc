// Starting the update: the file-list request for the player on the run's branch, the product key
// for branches other than "release", the server it goes to, and its attempts.

#include <stdlib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostics/version.h"
#include "tests/support/https_test_fixture.h"
#include "tests/support/event_recorder.h"
#include "tests/support/posix_environment.h"
#include "tests/tasks/fake_updater_window.h"
#include "runtime/task_base.h"
#include "runtime/thread_pool.h"
#include "updater/tasks/check_version_get_update_list_task.h"
#include "updater/tasks/start_update_task.h"

namespace updater::tasks {
namespace {

using states::ErrorStateEvents;
using states::UpdateStateEvents;

// Appended to the server's base URL, which may have a path of its own: "/mirror" gives
// "/mirror/updater/check_update.json".
constexpr char kCheckUpdatePath[] = "/updater/check_update.json";
// A usable reply with one file, so that a stored list can be told from the empty one.
constexpr char kOneFileList[] =
    R"({"status":1,"response":{"update_required":true,"files":[{"filename":"lib/Corvanta.exe",)"
    R"("url":"https://x/y","md5":"0123456789abcdef0123456789abcdef"}]}})";
// md5sum of "player-win_corvanta", taken outside the program.
constexpr char kBetaProductKey[] = "6e567f866eeccd472873b048ede62cb2";

// Makes "/default" on the test server the default update server. As the tests use different path
// prefixes on one server, the recorded request target shows which base URL was used.
class CheckVersionTest : public HttpsTest {
 protected:
  void SetUp() override {
    HttpsTest::SetUp();
    setenv("CORVANTA_UPDATE_SERVER_URL", server_->url("/default").c_str(), 1);
  }
  // The environment belongs to the whole process, so the setting would otherwise reach later
  // tests.
  void TearDown() override { unsetenv("CORVANTA_UPDATE_SERVER_URL"); }

  // The expected query string. Targets are compared as whole strings, so the order of the
  // parameters counts, and the values are inserted without escaping.
  static std::string Query(const std::string& product, const std::string& branch) {
    return std::string("?product=") + product + "&version=" + kVersionString + "&branch=" + branch;
  }
};

TEST_F(CheckVersionTest, ProductKeyIsTheProductOnReleaseAndItsDigestElsewhere) {
  EXPECT_EQ(CheckVersionGetUpdateListTask::ProductKey("player-win", "release"), "player-win");
  // Only the exact text "release" keeps the plain product: another case, a trailing space and an
  // empty branch all get the digest. The key is the same for all four, so the branch is not part
  // of what is digested.
  for (const char* branch : {"beta", "Release", "release ", ""})
    EXPECT_EQ(CheckVersionGetUpdateListTask::ProductKey("player-win", branch), kBetaProductKey)
        << branch;
}

TEST_F(CheckVersionTest, ListComesFromTheSelectedServerAndIsStored) {
  FakeUpdaterWindow window;
  EventRecorder<UpdateStateEvents> events;
  server_->setResponse(std::string("/mirror") + kCheckUpdatePath, TestResponse{200, kOneFileList});
  window.model().updateState().setSelectedServer(server_->url("/mirror"));
  window.model().updateState().addListener(&events);

  EXPECT_TRUE(CheckVersionGetUpdateListTask(&window.model(), "player-win", "beta").process());
  // The recorder is destroyed before the window, whose state would still refer to it.
  window.model().updateState().removeListener(&events);
  // One target in the list means that the first good reply ended the attempts and that the default
  // server was not asked as well.
  EXPECT_EQ(server_->requestTargets(),
            std::vector<std::string>{std::string("/mirror") + kCheckUpdatePath +
                                     Query(kBetaProductKey, "beta")});
  const states::UpdateList list = window.model().updateState().getUpdateList();
  ASSERT_EQ(list.files.size(), 1u);
  EXPECT_EQ(list.files[0].filename, "lib/Corvanta.exe");
  const std::vector<UpdateStateEvents> seen = events.take();
  // Searched for rather than compared as a whole, so other events may come with it.
  EXPECT_NE(std::find(seen.begin(), seen.end(), UpdateStateEvents::UpdateListReady), seen.end());
}

TEST_F(CheckVersionTest, WithoutSelectedServerTheDefaultServerIsAsked) {
  FakeUpdaterWindow window;
  server_->setResponse(std::string("/default") + kCheckUpdatePath, TestResponse{200, kOneFileList});
  // No server was selected in this window's state, so the base URL comes from the environment
  // variable set in SetUp.
  EXPECT_TRUE(CheckVersionGetUpdateListTask(&window.model(), "player-win", "release").process());
  EXPECT_EQ(server_->requestTargets(),
            std::vector<std::string>{std::string("/default") + kCheckUpdatePath +
                                     Query("player-win", "release")});
}

TEST_F(CheckVersionTest, ThreeFailedAttemptsFailAndAfterAnAbortNoneReachesTheServer) {
  // The status is 200 but the body does not parse, so an attempt fails on its content and not on
  // the connection.
  server_->setResponse(std::string("/default") + kCheckUpdatePath, TestResponse{200, "{bad json"});
  for (const bool aborted : {false, true}) {
    SCOPED_TRACE(aborted ? "aborted before it runs" : "not aborted");
    // The server keeps its targets across both passes, so only the difference counts: the first
    // pass goes from 0 to 3, the second starts at 3 and adds nothing.
    const size_t before = server_->requestTargets().size();
    FakeUpdaterWindow window;
    CheckVersionGetUpdateListTask task(&window.model(), "player-win", "release");
    if (aborted)
      task.abort();
    EXPECT_FALSE(task.process());
    // The loop does not look at the abort, but every attempt after it fails in the client.
    EXPECT_EQ(server_->requestTargets().size() - before, aborted ? 0u : 3u);
    EXPECT_TRUE(window.model().updateState().getUpdateList().files.empty());
  }
}

TEST_F(CheckVersionTest, StartUpdateAsksForTheReleaseBranchWhenNoneWasGiven) {
  // The first argument is the branch and the second the program's arguments, both empty here.
  FakeUpdaterWindow window("", "");
  server_->setResponse(std::string("/default") + kCheckUpdatePath, TestResponse{200, kOneFileList});
  EXPECT_TRUE(StartUpdateTask(&window).process());
  // A true result from process() does not mean that the list has arrived, so the test waits for it
  // to appear in the state.
  ASSERT_TRUE(
      WaitUntil([&] { return !window.model().updateState().getUpdateList().files.empty(); }));
  EXPECT_EQ(server_->requestTargets(),
            std::vector<std::string>{std::string("/default") + kCheckUpdatePath +
                                     Query("player-win", "release")});
}

TEST_F(CheckVersionTest, StartUpdateShowsTheCheckUpdatesErrorWhenNoListComes) {
  // No response is set for the update path in this test, so no attempt can bring a list.
  FakeUpdaterWindow window("beta", "");
  EventRecorder<ErrorStateEvents> errors;
  window.model().errorState().addListener(&errors);
  EXPECT_TRUE(StartUpdateTask(&window).process());
  ASSERT_TRUE(WaitUntil([&] { return !window.model().errorState().getError().empty(); }));
  window.model().errorState().removeListener(&errors);
  EXPECT_EQ(window.model().errorState().getError(),
            "Failed to check updates, are you connected to the Internet?");
  // The three attempts together raise one error, not one each.
  EXPECT_EQ(errors.take(), std::vector<ErrorStateEvents>{ErrorStateEvents::ErrorRaised});
  const std::vector<std::string> targets = server_->requestTargets();
  // Has to hold before the first target is read by index.
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0],
            std::string("/default") + kCheckUpdatePath + Query(kBetaProductKey, "beta"));
}

// The list is parsed by a task on the pool while it arrives, and the transfer waits for that task
// to start. When the pool stops first (here with both workers held until then), the task never
// runs: the check then reads the list itself instead of waiting for ever.
TEST_F(CheckVersionTest, AListWhoseParseThePoolNeverRunsIsReadByTheCheck) {
  constexpr size_t kFiles = 20000;
  std::string list = R"({"status":1,"response":{"update_required":true,"files":[)";
  for (size_t i = 0; i < kFiles; ++i) {
    list += std::string(i ? "," : "") + R"({"filename":"data/f)" + std::to_string(i) +
            R"(.bin","url":"https://x/y","md5":"0123456789abcdef0123456789abcdef"})";
  }
  list += "]}}";
  ASSERT_GT(list.size(), 1u << 20);
  server_->setResponse(std::string("/default") + kCheckUpdatePath, TestResponse{200, list});

  // Holds a worker until the pool aborts it.
  class HoldTask : public TaskBase {
   public:
    HoldTask(std::mutex& mutex, std::condition_variable& changed, int& held)
        : mutex_(mutex), changed_(changed), held_(held) {}
    bool process() override {
      std::unique_lock<std::mutex> lock(mutex_);
      ++held_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      return true;
    }
    void abort() override {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
      changed_.notify_all();
    }

   private:
    std::mutex& mutex_;
    std::condition_variable& changed_;
    int& held_;
    bool released_ = false;
  };
  std::mutex mutex;
  std::condition_variable changed;
  int held = 0;
  FakeUpdaterWindow window;
  ThreadPool& pool = window.model().pool();
  pool.post(std::make_shared<HoldTask>(mutex, changed, held));
  pool.post(std::make_shared<HoldTask>(mutex, changed, held));
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return held == 2; });
  }

  bool listed = false;
  std::thread check([&] {
    listed = CheckVersionGetUpdateListTask(&window.model(), "player-win", "release").process();
  });
  ASSERT_TRUE(WaitUntil([&] { return !server_->requestTargets().empty(); }));
  // Whether the parse task was queued before the stop or is queued after it, it never runs.
  pool.AbortStop();
  check.join();
  EXPECT_TRUE(listed);
  EXPECT_EQ(window.model().updateState().getUpdateList().files.size(), kFiles);
}

}  // namespace
}  // namespace updater::tasks
