// The update screen's reaction as both the window's update screen and the run without a window use
// it: marks set on workers between two frames count once, with the state as it is at the frame.

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/tasks/fake_updater_window.h"
#include "updater/state/scoped_listener.h"
#include "updater/tasks/update_screen_reaction.h"

namespace updater::tasks {
namespace {

class MapMarks : public EventMarks {
 public:
  void markEvent(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    marks_[name] = true;
  }
  bool takeEvent(const std::string& name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool marked = marks_[name];
    marks_[name] = false;
    return marked;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, bool> marks_;
};

TEST(UpdateScreenReactionTest, EventsBetweenTwoFramesCountOnceWithTheLatestState) {
  FakeUpdaterWindow window;
  MapMarks marks;
  UpdateScreenReaction reaction(&window, &marks);
  states::UpdateState& state = window.model().updateState();
  states::UpdateList list;
  list.files.resize(2);
  list.files[0].filename = "a";
  list.files[1].filename = "b";

  EXPECT_FALSE(reaction.step().changed());

  state.setUpdateList(list);
  reaction.onEvent(states::UpdateStateEvents::ProgressChanged);
  state.markFileDone("a", true);
  reaction.onEvent(states::UpdateStateEvents::ProgressChanged);
  reaction.onEvent(states::UpdateStateEvents::FileWritten);
  UpdateScreenReaction::Frame frame = reaction.step();
  ASSERT_TRUE(frame.progress);
  EXPECT_EQ(*frame.progress, 50u);
  EXPECT_FALSE(frame.listReady);
  EXPECT_FALSE(frame.allDone);
  EXPECT_FALSE(reaction.step().changed());

  // AllDone twice before a frame: "Everything is ready" once, one exit task, one close.
  state.markFileDone("b", true);
  reaction.onEvent(states::UpdateStateEvents::ProgressChanged);
  reaction.onEvent(states::UpdateStateEvents::AllDone);
  reaction.onEvent(states::UpdateStateEvents::AllDone);
  frame = reaction.step();
  EXPECT_EQ(frame.progress, 100u);
  EXPECT_TRUE(frame.allDone);
  EXPECT_FALSE(reaction.step().changed());
  ASSERT_TRUE(WaitUntil([&] { return window.closeRequests() == 1; }));
}

// The screen's frame step runs on the GUI thread with the GUI lock held; a worker may hold the
// update state's lock for a long delivery meanwhile. The step reads nothing of the state then: the
// percentage was taken by the listener, on the worker that reported it.
TEST(UpdateScreenReactionTest, AFrameDoesNotWaitForAWorkerHoldingTheUpdateState) {
  FakeUpdaterWindow window;
  MapMarks marks;
  UpdateScreenReaction reaction(&window, &marks);
  states::UpdateState& state = window.model().updateState();
  states::UpdateList list;
  list.files.resize(4);
  for (size_t i = 0; i < list.files.size(); ++i)
    list.files[i].filename = std::to_string(i);
  state.setUpdateList(list);
  state.markFileDone("0", true);
  reaction.onEvent(states::UpdateStateEvents::ProgressChanged);

  // A listener that keeps the delivering worker, and so the state's lock, until released.
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool release = false;
  states::ScopedListener<states::UpdateStateEvents> blocker(
      state, [&](states::UpdateStateEvents event) {
        if (event != states::UpdateStateEvents::ServerSelected)
          return;
        std::unique_lock<std::mutex> lock(mutex);
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
      });
  std::thread worker([&] { state.setSelectedServer("https://mirror.example"); });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return holding; });
  }

  std::future<UpdateScreenReaction::Frame> frame =
      std::async(std::launch::async, [&] { return reaction.step(); });
  // The step takes no lock the worker holds, so it ends whatever the machine's speed; the bound
  // only keeps a failing run from hanging.
  const bool ended = frame.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
    changed.notify_all();
  }
  worker.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(frame.get().progress, 25u);
}

}  // namespace
}  // namespace updater::tasks
