#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/display_scale.h"
#include "graphics/graphics_context_opengl_glfw.h"
#include "platform/thread_identity.h"
#include "tests/support/log_capture.h"
#include "tests/window/test_window.h"
#include "window/glfw_logger.h"

namespace {

// Xvfb's only screen, as scripts/with-xvfb starts it.
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs an X display (scripts/test starts one)";
#endif
    ASSERT_TRUE(glfwInit());
    glfwDefaultWindowHints();
    SetDisplayScale(1.0f);
    SetDisplayDpi(96);
  }

  void TearDown() override {
    if (window_) {
      window_->requestClose();
      GLFWMessageThread::instance().run(window_.get());
      window_.reset();
    }
    SetDisplayScale(1.0f);
  }

  // A TestWindow of 860 x 545 logical pixels, centred; waits for its first drawn frame.
  void open(int x = 0, int y = 0, int width = 860, int height = 545) {
    window_ = std::make_unique<TestWindow>(&log_);
    ASSERT_TRUE(window_->init(x, y, width, height, "Corvanta Updater", false, true));
    ASSERT_TRUE(WaitFor([&] { return window_->recordingGUI()->renders > 0; }));
  }

  // Runs the message loop on this thread while `input` runs on another, which must end with the
  // window closing. The loop returns after the teardown.
  void runWhile(const std::function<void()>& input) {
    std::thread other(input);
    GLFWMessageThread::instance().run(window_.get());
    other.join();
  }

  // The order every closing way must keep: the render thread stopped and joined, then onDestroy
  // with the context current, then the GUI released.
  void expectTeardownOrder() {
    const int stop = log_.indexOf("render stop");
    const int destroy = log_.indexOf("destroy");
    const int released = log_.indexOf("gui released");
    ASSERT_GE(stop, 0);
    ASSERT_GE(destroy, 0) << "onDestroy saw a render thread or no context";
    ASSERT_GE(released, 0);
    EXPECT_LT(stop, destroy);
    EXPECT_LT(destroy, released);
    EXPECT_EQ(window_->glfwWindow(), nullptr);
    EXPECT_EQ(window_->graphics(), nullptr);
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
    EXPECT_FALSE(RenderThreadExists());
  }

  EventLog log_;
  std::unique_ptr<TestWindow> window_;
};

TEST_F(WindowTest, InitCentresTagsAndHandsTheContextToTheRenderThread) {
  LogCapture records;
  open();
  int width = 0;
  int height = 0;
  glfwGetWindowSize(window_->glfwWindow(), &width, &height);
  EXPECT_EQ(width, 860);
  EXPECT_EQ(height, 545);
  int x = 0;
  int y = 0;
  glfwGetWindowPos(window_->glfwWindow(), &x, &y);
  EXPECT_EQ(x, (kScreenWidth - 860) / 2);
  EXPECT_EQ(y, (kScreenHeight - 545) / 2);
  window_->logicalSize(width, height);
  EXPECT_EQ(width, 860);
  EXPECT_EQ(height, 545);

  EXPECT_EQ(glfwHandlerWin32::fromNativeWindow(window_->glfwWindow()),
            static_cast<glfwHandlerWin32*>(window_.get()));
  EXPECT_EQ(glfwGetCurrentContext(), nullptr);  // the render thread has it
  EXPECT_EQ(log_.events()[0], "init");
  EXPECT_EQ(log_.events()[1], "render start on CV Render");
  EXPECT_EQ(window_->recordingGUI()->lastFrameWidth, 860);

  const auto gpu = records.messagesOf("GLFWAppWindow::init");
  ASSERT_EQ(gpu.size(), 4u);
  EXPECT_EQ(gpu[0].rfind("GPU: ", 0), 0u);
  EXPECT_NE(gpu[0].find("llvmpipe"), std::string::npos) << gpu[0];
  EXPECT_EQ(gpu[1].rfind("GPU Caps: [t ", 0), 0u) << gpu[1];
  EXPECT_NE(gpu[1].find("] [pbo 1] [mt 1] [np2 1]"), std::string::npos) << gpu[1];
  EXPECT_EQ(gpu[2], "GPU Caps2: [glsl 1] [arb 1]");
  EXPECT_EQ(gpu[3], "GPU Caps3: [interop9 1] [interop11 1]");
}

struct PositionCase {
  const char* name;
  int x, y;  // logical, requested
  int expectedX, expectedY;
};

void PrintTo(const PositionCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowPositionTest : public WindowTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(WindowPositionTest, KeepsOrCentres) {
  const PositionCase& c = GetParam();
  open(c.x, c.y, 200, 100);
  EXPECT_EQ(window_->x(), c.expectedX);
  EXPECT_EQ(window_->y(), c.expectedY);
  int x = 0;
  int y = 0;
  glfwGetWindowPos(window_->glfwWindow(), &x, &y);
  EXPECT_EQ(x, c.expectedX);
  EXPECT_EQ(y, c.expectedY);
}

const PositionCase kPositionCases[] = {
    {.name = "inside", .x = 100, .y = 100, .expectedX = 100, .expectedY = 100},
    {.name = "left_edge",
     .x = 0,
     .y = 100,
     .expectedX = (kScreenWidth - 200) / 2,
     .expectedY = 100},
    {.name = "right_of_screens",
     .x = 1920,
     .y = 100,
     .expectedX = (kScreenWidth - 200) / 2,
     .expectedY = 100},
    {.name = "near_top",
     .x = 100,
     .y = 20,
     .expectedX = 100,
     .expectedY = (kScreenHeight - 100) / 2},
    {.name = "near_bottom",
     .x = 100,
     .y = 1060,
     .expectedX = 100,
     .expectedY = (kScreenHeight - 100) / 2},
    {.name = "just_inside_top", .x = 100, .y = 21, .expectedX = 100, .expectedY = 21},
};

INSTANTIATE_TEST_SUITE_P(Positions,
                         WindowPositionTest,
                         ::testing::ValuesIn(kPositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, InputReachesTheGUIMappedAndScaled) {
  SetDisplayScale(1.25f);
  open();
  int width = 0;
  int height = 0;
  glfwGetWindowSize(window_->glfwWindow(), &width, &height);
  ASSERT_EQ(width, 1075);
  ASSERT_EQ(height, 681);
  window_->logicalSize(width, height);
  EXPECT_EQ(width, 860);
  EXPECT_EQ(height, 544);

  // The window library's callbacks, as the event wait would call them on this thread.
  EXPECT_TRUE(window_->onCursorPos(430, 272));
  EXPECT_TRUE(window_->onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0));
  EXPECT_TRUE(window_->onMouseButton(GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0));
  EXPECT_TRUE(window_->onMouseButton(GLFW_MOUSE_BUTTON_MIDDLE, GLFW_RELEASE, 0));
  EXPECT_TRUE(window_->onMouseButton(GLFW_MOUSE_BUTTON_5, GLFW_PRESS, 0));
  EXPECT_FALSE(window_->onMouseButton(GLFW_MOUSE_BUTTON_6, GLFW_PRESS, 0));
  EXPECT_TRUE(window_->onScroll(0, -2));
  EXPECT_TRUE(window_->onChar(0x20AC));
  window_->onFocus(0);
  EXPECT_TRUE(window_->onKey(GLFW_KEY_A, 38, GLFW_PRESS, 0));
  EXPECT_TRUE(window_->onKey(GLFW_KEY_ESCAPE, 9, GLFW_RELEASE, 0));
  window_->commandHandler()->onCommand(7);
  EXPECT_FALSE(glfwWindowShouldClose(window_->glfwWindow()));
  EXPECT_TRUE(window_->onKey(GLFW_KEY_ESCAPE, 9, GLFW_PRESS, 0));
  EXPECT_TRUE(glfwWindowShouldClose(window_->glfwWindow()));

  std::vector<std::string> input;
  for (const std::string& e : log_.events()) {
    if (e.rfind("render", 0) != 0 && e != "init")
      input.push_back(e);
  }
  EXPECT_EQ(input, (std::vector<std::string>{"move 344,217", "button 0 pressed", "button 2 pressed",
                                             "button 1 released", "button 4 pressed", "scroll 0,-2",
                                             "char 8364", "pointer left", "key 65 action 1",
                                             "key 256 action 0", "command 7"}));
  GLFWMessageThread::instance().run(window_.get());
  expectTeardownOrder();
}

TEST_F(WindowTest, EscapeFromTheServerClosesInOrder) {
  open();
  const NativeWindow native = NativeWindowId(window_->glfwWindow());
  runWhile([native] {
    // Synthetic events straight to the window, so that other windows on the display do not matter.
    EXPECT_TRUE(SendKeyPress(native, "a"));
    EXPECT_TRUE(SendKeyPress(native, "Escape"));
  });
  EXPECT_TRUE(log_.contains("key 65 action 1")) << testing::PrintToString(log_.events());
  EXPECT_FALSE(log_.contains("key 256 action 1")) << "Escape reached the GUI";
  expectTeardownOrder();
}

TEST_F(WindowTest, CloseButtonClosesInOrder) {
  open();
  const NativeWindow native = NativeWindowId(window_->glfwWindow());
  runWhile([native] { EXPECT_TRUE(SendCloseRequest(native)); });
  EXPECT_FALSE(log_.contains("key 256 action 1"));
  expectTeardownOrder();
}

TEST_F(WindowTest, RequestCloseFromAWorkerEndsTheLoop) {
  open();
  runWhile([this] { window_->requestClose(); });
  expectTeardownOrder();
  window_->requestClose();  // after the teardown: nothing left to mark
}

TEST_F(WindowTest, RenderThreadKeepsDrawingWhileIdleAndRunsItsQueue) {
  open();
  RecordingGUI* gui = window_->recordingGUI();
  // No redraw requests and a GUI that never asks: frames still come after each 10 ms wait, and the
  // update step runs in every 1 ms slice of the wait.
  const int renders = gui->renders;
  ASSERT_TRUE(WaitFor([&] { return gui->renders >= renders + 5; }));
  // Renders read first: both only grow, and more frames may come between the two readings.
  const int rendered = gui->renders;
  EXPECT_GT(gui->updates, rendered);

  std::string ranOn;
  std::atomic<bool> ran{false};
  window_->post([&] {
    ranOn = platform::CurrentThreadName();
    ran = true;
  });
  ASSERT_TRUE(WaitFor([&] { return ran.load(); }));
  EXPECT_EQ(ranOn, "CV Render");

  const std::deque<uint64_t> times = window_->graphics()->frameTimes();
  EXPECT_GE(times.size(), 5u);
}

TEST_F(WindowTest, MainLoopRunsPostedCallsInOrderAndTimersUntilCancelled) {
  open();
  GLFWMessageThread& loop = GLFWMessageThread::instance();
  std::vector<std::string> calls;
  std::string thread;
  int ticks = 0;
  loop.post([&] { calls.push_back("first"); });
  loop.post([&] {
    calls.push_back("second");
    thread = platform::CurrentThreadName();
  });
  // Closes the window should the third tick never come.
  const int watchdog = loop.addTimer([&] { window_->requestClose(); }, 20000);
  int timer = 0;
  int closer = 0;
  timer = loop.addTimer(
      [&] {
        if (++ticks < 3)
          return;
        loop.cancelTimer(timer);
        // Due 20 ms from now, after the ticker would be due again: a ticker still running ticks
        // in the pass that closes, however late that pass comes.
        closer = loop.addTimer(
            [&] {
              loop.cancelTimer(closer);
              window_->requestClose();
            },
            20);
      },
      2);
  const std::string main_name = platform::CurrentThreadName();
  loop.run(window_.get());
  // The loop outlives this test: none of its timers may run in a later one (0 names none).
  for (const int id : {watchdog, timer, closer})
    loop.cancelTimer(id);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(thread, main_name);
  EXPECT_EQ(ticks, 3);
  expectTeardownOrder();
}

TEST_F(WindowTest, IconSizesReachTheWindowManager) {
#ifdef _WIN32
  GTEST_SKIP() << "reads X11's _NET_WM_ICON; a Windows window shows its class icon "
                  "(window_win_test.cc)";
#else
  open();
  // Two sizes, each a single colour, and one that is left out for having no pixels.
  const std::vector<uint8_t> small(16 * 16 * 4, 0x80);
  std::vector<uint8_t> large(32 * 32 * 4);
  for (size_t i = 0; i < large.size(); i += 4) {
    large[i] = 0x11;
    large[i + 1] = 0x22;
    large[i + 2] = 0x33;
    large[i + 3] = 0xff;
  }
  window_->setIcon({{16, 16, small.data()}, {8, 8, nullptr}, {32, 32, large.data()}});
  glfwPollEvents();
  // _NET_WM_ICON holds, for each size, its width, its height and its pixels as 0xAARRGGBB.
  std::vector<unsigned long> icon = NetWmIcon(NativeWindowId(window_->glfwWindow()));
  ASSERT_EQ(icon.size(), 2u + 16 * 16 + 2u + 32 * 32);
  EXPECT_EQ(icon[0], 16u);
  EXPECT_EQ(icon[1], 16u);
  EXPECT_EQ(icon[2], 0x80808080u);
  EXPECT_EQ(icon[2 + 256], 32u);
  EXPECT_EQ(icon[2 + 256 + 2], 0xff112233u);

  window_->setIcon({});
  glfwPollEvents();
  EXPECT_TRUE(NetWmIcon(NativeWindowId(window_->glfwWindow())).empty());
  runWhile([this] { window_->requestClose(); });
#endif
}

TEST_F(WindowTest, CreationFailureReturnsFalseAndIsLogged) {
  LogCapture records;
  glfwSetErrorCallback(&GLFWLogger::log);
  TestWindow window(&log_);
  EXPECT_FALSE(window.init(0, 0, "empty", false, true));
  EXPECT_EQ(window.glfwWindow(), nullptr);
  const auto errors = records.messagesOf("GLFWLogger::log");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("E GLFW[65540] : ", 0), 0u) << errors[0];
}

TEST(GLFWLoggerTest, DropsOnlyTheClipboardNoise) {
  LogCapture records;
  GLFWLogger::log(65544, "Win32: Failed to open clipboard");
  GLFWLogger::log(65544, "Win32: Failed to convert clipboard to string: more");
  GLFWLogger::log(65542, "GLX: No GLXFBConfigs returned");
  EXPECT_EQ(records.messagesOf("GLFWLogger::log"),
            (std::vector<std::string>{"E GLFW[65542] : GLX: No GLXFBConfigs returned"}));
}

TEST(DemoProgramTest, WithoutADisplayItEndsWithCodeOne) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows program always has a desktop to open its window on";
#else
  const std::string command =
      std::string("env -u DISPLAY '") + CORVANTA_DEMO_PATH + "' --seconds 1 >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
#endif
}

}  // namespace
