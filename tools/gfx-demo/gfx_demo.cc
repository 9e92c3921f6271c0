// corvanta-gfx-demo [--seconds N] [--font FAMILY]: opens an 860 x 545 window (scaled by Xft.dpi)
// and draws the demonstration scene until Escape, the close button or N seconds.

#include <GLFW/glfw3.h>
#include <fontconfig/fontconfig.h>
#include <gflags/gflags.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "app/core/display_scale.h"
#include "tools/gfx-demo/demo_gui.h"
#include "window/glfw_app_main_window.h"
#include "window/glfw_logger.h"

DEFINE_double(seconds, 0, "close the window after this many seconds (0: stay open)");
DEFINE_string(font, "DejaVu Sans", "system font family of the text");

namespace {

// Supplies the scene to the window and ignores commands. main parses the flags before it creates
// the window, so FLAGS_font already has its final value in createGUI.
class DemoWindow : public GLFWAppMainWindow {
 public:
  void onCommand(int /*id*/) override {}
  std::shared_ptr<WindowGUI> createGUI(PlayerGUICommandHandler* /*handler*/,
                                       GraphicsContextOpenGLGLFW* graphics) override {
    return std::make_shared<DemoGUI>(graphics, FLAGS_font);
  }
};

}  // namespace

int main(int argc, char** argv) {
  gflags::ParseCommandLineFlags(&argc, &argv, true);
  float scale = 1.0f;
  unsigned dpi = 96;
  ReadDisplayScale(scale, dpi);
  ClampDisplayScale(scale, dpi);
  SetDisplayScale(scale);
  SetDisplayDpi(static_cast<int>(dpi));

  // GLFW accepts the callback before glfwInit, so errors from the initialisation itself are
  // reported too.
  glfwSetErrorCallback(&GLFWLogger::log);
  if (!glfwInit()) {
    std::fprintf(stderr, "corvanta-gfx-demo: no display\n");
    return 1;
  }
  auto* window = new DemoWindow;
  if (!window->init(860, 545, "Corvanta Graphics Demo", false, true)) {
    std::fprintf(stderr, "corvanta-gfx-demo: the window could not be created\n");
    delete window;
    glfwTerminate();
    return 1;
  }
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::thread closer;
  // Zero or a negative value starts no thread, and closer stays unjoinable.
  if (FLAGS_seconds > 0) {
    closer = std::thread([&] {
      std::unique_lock<std::mutex> guard(lock);
      // wait_for returns the predicate's value, so it is false only if the time ran out with the
      // window still running. A close by hand sets finished and ends the wait early.
      if (!done.wait_for(guard, std::chrono::duration<double>(FLAGS_seconds),
                         [&] { return finished; }))
        window->requestClose();
    });
  }
  GLFWMessageThread::instance().run(window);
  {
    // Setting the flag under the lock keeps the notification from falling between the closer's
    // test of finished and its sleep.
    std::lock_guard<std::mutex> guard(lock);
    finished = true;
  }
  done.notify_all();
  // The closer uses window and the locals above, so it must end before the window is deleted.
  if (closer.joinable())
    closer.join();
  delete window;
  glfwTerminate();
  // The text service found its fonts through fontconfig; this process is its only user.
  FcFini();
  return 0;
}
