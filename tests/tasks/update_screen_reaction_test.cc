// The update screen's reaction as both the window's update screen and the run without a window use
// it: marks set on workers between two frames count once, with the state as it is at the frame.

#include <map>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "tests/tasks/fake_updater_window.h"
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

}  // namespace
}  // namespace updater::tasks
