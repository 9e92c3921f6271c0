/*
 * Sleeps on an eventfd that wake() writes to, then lets the window library dispatch its events on
 * the calling thread.
 */
#include "window/window_event_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "window/window_system_watch.h"

WindowEventWait::WindowEventWait() : wakeHandle_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WindowEventWait::~WindowEventWait() {
  if (wakeHandle_ >= 0)
    close(static_cast<int>(wakeHandle_));
}

void WindowEventWait::wake() {
  if (wakeHandle_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written =
        write(static_cast<int>(wakeHandle_), &one, sizeof(one));
  }
}

void WindowEventWait::wait(int timeoutMilliseconds) {
  if (wakeHandle_ >= 0) {
    pollfd wake{static_cast<int>(wakeHandle_), POLLIN, 0};
    // The read resets the counter to zero, so three wakes before a wait end only that one; left
    // unread, it would make every later poll return at once.
    if (poll(&wake, 1, timeoutMilliseconds) > 0) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = read(wake.fd, &count, sizeof(count));
    }
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMilliseconds));
  }
  InstallWindowSystemErrorHandler();
  glfwPollEvents();
}
