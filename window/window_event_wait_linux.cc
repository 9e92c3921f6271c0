#include "window/window_event_wait.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "window/window_system_watch.h"

void WaitWindowEvents(int timeoutMilliseconds, int wakeFd) {
  if (wakeFd >= 0) {
    pollfd wake{wakeFd, POLLIN, 0};
    if (poll(&wake, 1, timeoutMilliseconds) > 0) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(wakeFd, &count, sizeof(count));
    }
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMilliseconds));
  }
  InstallWindowSystemErrorHandler();
  glfwPollEvents();
}
