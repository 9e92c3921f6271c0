// The GUI-thread rule and the hand-over of cursor changes to the main thread. No display: the
// root runs on a graphics context that draws nothing and records its cursor changes.

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/abstract_graphics_context.h"
#include "gui/player_gui.h"
#include "gui/widget.h"
#include "window/glfw_message_thread.h"

namespace {

// A graphics context without OpenGL that records which thread set which cursor.
class CursorRecordingContext : public AbstractGraphicsContext {
 public:
  void* nativeContext() override { return nullptr; }
  bool Clear() override { return false; }
  bool flush() override { return true; }
  std::unique_ptr<AbstractSurface> createSurface() override { return nullptr; }
  void getWindowSize(int& width, int& height) override { getDrawableSize(width, height); }
  void getDrawableSize(int& width, int& height) override {
    width = 400;
    height = 300;
  }
  void getWindowRect(int& x, int& y, int& width, int& height) override {
    x = y = 0;
    getDrawableSize(width, height);
  }
  bool swapBuffers() override { return true; }
  bool initOpenGL() override { return false; }
  bool isReady() override { return false; }
  std::unique_ptr<AbstractVertexBuffer> createVertexBuffer() override { return nullptr; }
  void unbindTexture() override {}
  bool drawIndexed(int, int, int, int) override { return false; }

  void setCursor(int kind) override {
    std::lock_guard<std::mutex> lock(mutex_);
    cursors_.emplace_back(kind, std::this_thread::get_id());
  }
  std::vector<std::pair<int, std::thread::id>> cursors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cursors_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<int, std::thread::id>> cursors_;
};

// Runs `body` on a new thread and hands back the text of what it threw, or "" when nothing.
std::string ThrownOnAnotherThread(const std::function<void()>& body) {
  std::string thrown;
  std::thread other([&] {
    try {
      body();
    } catch (const std::exception& e) {
      thrown = e.what();
    }
  });
  other.join();
  return thrown;
}

class GUIThreadTest : public ::testing::Test {
 protected:
  CursorRecordingContext context_;
  PlayerGUI gui_{nullptr, &context_};
};

TEST_F(GUIThreadTest, OnlyTheGUIThreadOrTheHandOverMakesWidgets) {
  std::unique_ptr<Widget> made;
  EXPECT_EQ(ThrownOnAnotherThread([&] { made = std::make_unique<Widget>(&gui_); }),
            "only main thread!");
  EXPECT_TRUE(gui_.widgets().empty());

  // Allowed but without the lock: still refused.
  gui_.setAllowOtherThread(true);
  EXPECT_EQ(ThrownOnAnotherThread([&] { made = std::make_unique<Widget>(&gui_); }),
            "only main thread!");
  gui_.setAllowOtherThread(false);
  EXPECT_TRUE(gui_.widgets().empty());

  // The hand-over: the lock, the flag, the widgets, the flag down, the lock released.
  EXPECT_EQ(ThrownOnAnotherThread([&] {
              std::lock_guard<GUILock> lock(gui_.lock());
              gui_.setAllowOtherThread(true);
              made = std::make_unique<Widget>(&gui_);
              gui_.setAllowOtherThread(false);
            }),
            "");
  EXPECT_EQ(gui_.widgets().size(), 1u);
  made.reset();
  EXPECT_TRUE(gui_.widgets().empty());
}

TEST_F(GUIThreadTest, TheThreadThatUpdatesBecomesTheGUIThread) {
  Widget here(&gui_);
  std::unique_ptr<Widget> there;
  std::thread render([&] {
    gui_.update(GUIFrameInfo{});
    there = std::make_unique<Widget>(&gui_);
  });
  render.join();
  EXPECT_NE(there, nullptr);
  EXPECT_THROW(Widget again(&gui_), std::runtime_error);
  EXPECT_EQ(gui_.widgets().size(), 2u);
  there.reset();
}

TEST_F(GUIThreadTest, CursorChangesFoundOffTheMainThreadAreSetOnIt) {
  GLFWMessageThread::instance().runPostedCalls();  // nothing left over from other tests
  Widget hand(&gui_);
  hand.width = 100;
  hand.height = 100;
  hand.cursor = kCursorHand;

  // Input on the main thread sets the cursor at once.
  gui_.mouseMove(10, 10);
  ASSERT_EQ(context_.cursors().size(), 1u);
  EXPECT_EQ(context_.cursors()[0], std::make_pair(int{kCursorHand}, std::this_thread::get_id()));

  // The render thread repeats hit testing (here: the pointer now over nothing): it only asks.
  std::thread render([&] { gui_.mouseMove(200, 200); });
  render.join();
  EXPECT_EQ(context_.cursors().size(), 1u);
  GLFWMessageThread::instance().runPostedCalls();
  ASSERT_EQ(context_.cursors().size(), 2u);
  EXPECT_EQ(context_.cursors()[1], std::make_pair(int{kCursorArrow}, std::this_thread::get_id()));

  // A change the main thread makes before the loop ran the request wins over the older one.
  std::thread again([&] { gui_.mouseMove(20, 20); });
  again.join();
  gui_.mouseMove(300, 250);
  GLFWMessageThread::instance().runPostedCalls();
  ASSERT_EQ(context_.cursors().size(), 3u);
  EXPECT_EQ(context_.cursors()[2].first, kCursorArrow);
}

TEST(GUIThreadLifetimeTest, ARequestOutlivingItsRootDoesNothing) {
  GLFWMessageThread::instance().runPostedCalls();
  CursorRecordingContext context;
  {
    PlayerGUI gui(nullptr, &context);
    std::thread render([&] { gui.mouseMove(1, 1); });
    render.join();
  }
  GLFWMessageThread::instance().runPostedCalls();
  EXPECT_TRUE(context.cursors().empty());
}

}  // namespace
