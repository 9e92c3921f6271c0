#include "window/glfw_message_thread.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "diagnostics/clock.h"
#include "window/glfw_app_window.h"

GLFWMessageThread& GLFWMessageThread::instance() {
  static GLFWMessageThread thread;
  return thread;
}

void GLFWMessageThread::post(Call call) {
  std::lock_guard<std::mutex> lock(queueLock_);
  posted_.push_back(std::move(call));
}

int GLFWMessageThread::addTimer(Call call, int intervalMs) {
  std::lock_guard<std::recursive_mutex> lock(timerLock_);
  const int id = nextTimerId_++;
  newTimers_.push_back(Timer{id, std::move(call), false, intervalMs,
                             NowMicroseconds() + static_cast<uint64_t>(intervalMs) * 1000});
  return id;
}

void GLFWMessageThread::cancelTimer(int id) {
  std::lock_guard<std::recursive_mutex> lock(timerLock_);
  for (auto* list : {&timers_, &newTimers_}) {
    for (Timer& timer : *list) {
      if (timer.id == id)
        timer.cancelled = true;
    }
  }
}

void GLFWMessageThread::runPostedCalls() {
  std::list<Call> taken;
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    taken.swap(posted_);
  }
  while (!taken.empty()) {
    Call call = std::move(taken.front());
    taken.pop_front();
    call();
  }
}

void GLFWMessageThread::runTimers() {
  std::lock_guard<std::recursive_mutex> lock(timerLock_);
  const uint64_t now = NowMicroseconds();
  for (Timer& timer : timers_) {
    if (timer.dueMicroseconds > now)
      continue;
    if (!timer.cancelled)
      timer.call();
    timer.dueMicroseconds = now + static_cast<uint64_t>(timer.intervalMs) * 1000;
  }
  timers_.remove_if([](const Timer& timer) { return timer.cancelled; });
  timers_.splice(timers_.end(), newTimers_);
}

void GLFWMessageThread::run(GLFWAppWindow* window) {
  if (!window || !window->glfwWindow())
    return;  // never initialised, or already torn down
  mainWindow_ = window;
  stop_ = false;
  while (!glfwWindowShouldClose(window->glfwWindow())) {
    runPostedCalls();
    runTimers();
    glfwWaitEventsTimeout(0.001);
    if (stop_)
      break;
  }
  // The close button only marks the window (onClose); Escape and requestClose mark it too. Either
  // way the teardown runs here, outside every window callback.
  window->shutdownWindow();
  mainWindow_ = nullptr;
}
