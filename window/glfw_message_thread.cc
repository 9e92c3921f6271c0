#include "window/glfw_message_thread.h"

#include <algorithm>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "diagnostics/clock.h"
#include "window/glfw_app_window.h"
#include "window/window_system_watch.h"

void GLFWMessageThread::wake() {
  events_.wake();
}

GLFWMessageThread& GLFWMessageThread::instance() {
  static GLFWMessageThread thread;
  return thread;
}

void GLFWMessageThread::post(Call call) {
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    posted_.push_back(std::move(call));
  }
  wake();
}

int GLFWMessageThread::addTimer(Call call, int intervalMs) {
  int id = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(timerLock_);
    id = nextTimerId_++;
    newTimers_.push_back(Timer{id, std::move(call), false, intervalMs,
                               NowMicroseconds() + static_cast<uint64_t>(intervalMs) * 1000});
  }
  wake();
  return id;
}

int GLFWMessageThread::waitMilliseconds() {
  std::lock_guard<std::recursive_mutex> lock(timerLock_);
  const uint64_t now = NowMicroseconds();
  uint64_t wait = static_cast<uint64_t>(kMaxWaitMilliseconds) * 1000;
  for (const auto* list : {&timers_, &newTimers_}) {
    for (const Timer& timer : *list) {
      if (!timer.cancelled)
        wait = std::min(wait, timer.dueMicroseconds > now ? timer.dueMicroseconds - now : 0);
    }
  }
  // Rounded up, so that the timer is due when the wait ends.
  return static_cast<int>((wait + 999) / 1000);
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
  while (!window->shouldClose()) {
    runPostedCalls();
    runTimers();
    events_.wait(waitMilliseconds());
    if (WindowDestroyed(window->glfwWindow()))
      window->noteWindowDestroyed();
    if (stop_)
      break;
  }
  // The close button only marks the window (onClose); Escape, requestClose and the window's
  // destruction by another program mark it too. Either way the teardown runs here, outside every
  // window callback, with the window system's errors about the gone window logged, not fatal.
  window->shutdownWindow();
  mainWindow_ = nullptr;
}
