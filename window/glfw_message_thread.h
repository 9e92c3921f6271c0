#ifndef WINDOW_GLFW_MESSAGE_THREAD_H_
#define WINDOW_GLFW_MESSAGE_THREAD_H_

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "window/window_event_wait.h"

class GLFWAppWindow;

// A queue of posted calls and a list of timers, drained by the thread that runs them: the
// process-wide instance by the main loop (calls and timers), each window's own by its render
// thread (calls only). post and addTimer may be called from any thread; a call or timer that
// throws ends the loop that ran it.
class GLFWMessageThread {
 public:
  using Call = std::function<void()>;

  GLFWMessageThread() = default;
  GLFWMessageThread(const GLFWMessageThread&) = delete;
  GLFWMessageThread& operator=(const GLFWMessageThread&) = delete;

  // The main loop's instance, created on first use.
  static GLFWMessageThread& instance();

  void post(Call call);
  // Runs `call` every `intervalMs` milliseconds from the next pass; returns the timer's id.
  int addTimer(Call call, int intervalMs);
  // The timer stops running; it is removed after the current pass. Any thread.
  void cancelTimer(int id);

  // Runs the calls posted so far, in posting order.
  void runPostedCalls();
  // Runs the timers that are due.
  void runTimers();

  // The message loop of `window`, on the main thread: posted calls, timers and a wait of at most
  // one millisecond for window events, until the window is marked to close or its onClose ran;
  // a window that another program destroyed is marked to close (noteWindowDestroyed).
  // A posted call, a new timer or wake() ends the wait at once. The window is torn down when this
  // returns; the caller deletes it afterwards.
  void run(GLFWAppWindow* window);

  // Ends the loop's current wait. Any thread.
  void wake();

  static constexpr int kMaxWaitMilliseconds = 1;

  GLFWAppWindow* mainWindow() const { return mainWindow_; }
  // Ends run() after the current event wait. Main thread.
  void stopLoop() { stop_ = true; }

 private:
  struct Timer {
    int id;
    Call call;
    bool cancelled = false;
    int intervalMs;
    uint64_t dueMicroseconds;
  };

  // queueLock_ and timerLock_ are leaf locks (docs/threads.md).
  std::mutex queueLock_;
  std::list<Call> posted_;
  // Recursive: a timer's call may add or cancel timers while the list is walked.
  std::recursive_mutex timerLock_;
  std::list<Timer> timers_;
  std::list<Timer> newTimers_;
  int nextTimerId_ = 1;
  // Milliseconds until the first timer is due, at most kMaxWaitMilliseconds.
  int waitMilliseconds();
  // The loop's wait, which wake() ends.
  WindowEventWait events_;
  GLFWAppWindow* mainWindow_ = nullptr;
  bool stop_ = false;
};

#endif  // WINDOW_GLFW_MESSAGE_THREAD_H_
