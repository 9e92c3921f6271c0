// The GUI root in its real window: made by the window, reached with its own type, fed by the
// window system's events on the main thread while the render thread draws, and closing with
// input still arriving. On Linux on an X server of its own (below).

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/display_scale.h"
#include "graphics/graphics_context_opengl_glfw.h"
#include "gui/button.h"
#include "gui/player_gui_main_window.h"
#include "tests/window/test_window.h"
#ifndef _WIN32
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

#include "tests/screens/private_x_server.h"
#endif

namespace {

#ifndef _WIN32
// The window library's connection is closed before its server goes, which unloads Mesa's driver;
// ThreadSanitizer, told to ignore calls from that driver (tests/tsan.supp), stops the process when
// such a library is unloaded. So the graphics drivers are pinned first, for the process's life.
void KeepGraphicsDriversLoaded() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr)
          static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
        return 0;
      },
      &drivers);
  // Outside the walk, which holds the loader's lock.
  for (const std::string& driver : drivers)
    dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Every test here runs on an X server no other program uses. On a shared display each window
// that another test opens takes the keyboard focus (and gives it back as it closes), and the
// window ends the pointer's hover on every change of focus: a click sent at that moment, between
// the pointer's move and its button, meets no button.
class PrivateDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    server_ = std::make_unique<PrivateXServer>();
    ASSERT_TRUE(server_->ok()) << "Xvfb did not start";
    setenv("DISPLAY", server_->name().c_str(), 1);
  }
  void TearDown() override {
    KeepGraphicsDriversLoaded();
    glfwTerminate();
    server_.reset();
  }

 private:
  std::unique_ptr<PrivateXServer> server_;
};

[[maybe_unused]] const ::testing::Environment* const kPrivateDisplay =
    ::testing::AddGlobalTestEnvironment(new PrivateDisplay);
#endif

// A window with one button (command 42) at (100, 100), 106 x 34; records the commands it gets and
// the threads they come on.
class ButtonWindow : public PlayerGUIMainWindow {
 public:
  void onInit() override {
    button_ = std::make_unique<Button>(playerGUI().get(), "Go", 42, nullptr);
    button_->x = 100;
    button_->y = 100;
  }
  void onDestroy() override {
    if (beforeDestroy)
      beforeDestroy();
    button_.reset();
  }
  void onCommand(int id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.emplace_back(id, std::this_thread::get_id());
  }
  std::vector<std::pair<int, std::thread::id>> commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
  }

  // Main thread, at the start of the teardown, before the window itself goes.
  std::function<void()> beforeDestroy;

 private:
  std::unique_ptr<Button> button_;
  std::mutex mutex_;
  std::vector<std::pair<int, std::thread::id>> commands_;
};

class GUIWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(glfwInit());
    glfwDefaultWindowHints();
    SetDisplayScale(1.0f);
    SetDisplayDpi(96);
    window_ = std::make_unique<ButtonWindow>();
    ASSERT_TRUE(window_->init(860, 545, "GUI window test", false, true));
    ASSERT_TRUE(WaitFor([&] { return !window_->graphics()->frameTimes().empty(); }));
    native_ = NativeWindowId(window_->glfwWindow());
  }
  void TearDown() override {
    if (window_ && window_->glfwWindow()) {
      window_->requestClose();
      GLFWMessageThread::instance().run(window_.get());
    }
    window_.reset();
  }
  // Runs the message loop here while `input` runs on another thread; `input` closes the window.
  void runWhile(const std::function<void()>& input) {
    std::thread other(input);
    GLFWMessageThread::instance().run(window_.get());
    other.join();
  }

  std::unique_ptr<ButtonWindow> window_;
  NativeWindow native_ = 0;
};

TEST_F(GUIWindowTest, ClicksAndKeysFromTheWindowSystemReachTheButton) {
  std::shared_ptr<PlayerGUI> gui = window_->playerGUI();
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(gui.get(), static_cast<void*>(window_->gui().get()));
  {
    std::lock_guard<GUILock> lock(gui->lock());
    EXPECT_EQ(gui->widgets().size(), 1u);
  }
  gui.reset();

  runWhile([&] {
    EXPECT_TRUE(SendPointerMove(native_, 150, 115));
    EXPECT_TRUE(SendPointerButton(native_, 150, 115, 1, true));
    EXPECT_TRUE(SendPointerButton(native_, 150, 115, 1, false));
    EXPECT_TRUE(WaitFor([&] { return window_->commands().size() == 1; }));
    // The right button does nothing; Tab focuses the button, Space activates it.
    EXPECT_TRUE(SendPointerButton(native_, 150, 115, 3, true));
    EXPECT_TRUE(SendPointerButton(native_, 150, 115, 3, false));
    EXPECT_TRUE(SendPointerMove(native_, 500, 400));
    EXPECT_TRUE(SendKey(native_, "Tab", true));
    EXPECT_TRUE(SendKey(native_, "Tab", false));
    EXPECT_TRUE(SendKey(native_, "space", true));
    EXPECT_TRUE(SendKey(native_, "space", false));
    EXPECT_TRUE(WaitFor([&] { return window_->commands().size() == 2; }));
    window_->requestClose();
  });
  const auto commands = window_->commands();
  ASSERT_EQ(commands.size(), 2u);
  for (const auto& [id, thread] : commands) {
    EXPECT_EQ(id, 42);
    EXPECT_EQ(thread, std::this_thread::get_id()) << "commands run on the thread of the input";
  }
  EXPECT_EQ(window_->playerGUI(), nullptr);
}

TEST_F(GUIWindowTest, InputArrivingWhileTheWindowClosesIsDropped) {
  // Input streams in before and after the close request, until the teardown starts; the window
  // system may not be sent anything once the window is gone, so the teardown waits for the
  // stream to stop. Whatever is still queued then meets no root and no widget.
  std::atomic<bool> stop{false};
  std::atomic<bool> stopped{false};
  window_->beforeDestroy = [&] {
    stop = true;
    EXPECT_TRUE(WaitFor([&] { return stopped.load(); }));
  };
  int sent = 0;
  runWhile([&] {
    for (int i = 0; !stop; ++i) {
      SendPointerMove(native_, 100 + i % 100, 110);
      SendPointerButton(native_, 150, 115, 1, i % 2 == 0);
      SendKey(native_, i % 3 == 0 ? "Tab" : "space", i % 2 == 0);
      if (i == 50)
        window_->requestClose();
      ++sent;
    }
    stopped = true;
  });
  EXPECT_GT(sent, 50);
  EXPECT_EQ(window_->playerGUI(), nullptr);
  EXPECT_EQ(window_->glfwWindow(), nullptr);
}

}  // namespace
