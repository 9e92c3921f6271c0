// bench-idle-window --seconds N: an 860 x 545 window without a GUI, driven by the message loop and
// the render thread exactly as the updater drives its window, closed after N seconds.

#include <GLFW/glfw3.h>
#include <gflags/gflags.h>

#include <chrono>
#include <thread>

#include "window/glfw_app_main_window.h"
#include "window/glfw_logger.h"

DEFINE_double(seconds, 10, "how long the window stays open");

namespace {

class IdleWindow : public GLFWAppMainWindow {
 public:
  void onCommand(int /*id*/) override {}
};

}  // namespace

int main(int argc, char** argv) {
  gflags::ParseCommandLineFlags(&argc, &argv, true);
  glfwSetErrorCallback(&GLFWLogger::log);
  if (!glfwInit())
    return 1;
  auto* window = new IdleWindow;
  if (!window->init(860, 545, "Corvanta Updater", false, true))
    return 1;
  std::thread closer([window] {
    std::this_thread::sleep_for(std::chrono::duration<double>(FLAGS_seconds));
    window->requestClose();
  });
  GLFWMessageThread::instance().run(window);
  closer.join();
  delete window;
  glfwTerminate();
  return 0;
}
