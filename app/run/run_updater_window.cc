#include "app/run/run_updater_window.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include <GLFW/glfw3.h>

#include "diagnostics/log_record.h"
#include "platform/display_dpi.h"
#include "updater/screens/updater_window.h"
#include "window/glfw_message_thread.h"

int RunUpdaterWindow(std::string branch, std::string arguments) {
  if (!glfwInit())
    std::exit(1);
  // The window library has its own connection now: the display scale's may go without the server
  // resetting in between.
  platform::ReleaseDisplayConnection();
  auto window = std::make_unique<updater::UpdaterWindow>();
  window->setBranch(std::move(branch));
  window->setArguments(std::move(arguments));
  bool made = false;
  try {
    made = window->init(updater::UpdaterWindow::kWidth, updater::UpdaterWindow::kHeight,
                        updater::UpdaterWindow::kTitle, false, true);
  } catch (const std::exception& error) {
    // The graphics context throws when OpenGL cannot be started.
    LOG_ERROR("RunUpdater") << "the window could not be made: " << error.what();
  }
  if (!made)
    return -1;
  GLFWMessageThread::instance().run(window.get());
  window.reset();
  return 0;
}
