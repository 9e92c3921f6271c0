#ifndef WINDOW_WINDOW_EVENT_WAIT_H_
#define WINDOW_WINDOW_EVENT_WAIT_H_

#include <cstdint>

// The message loop's wait for window events, which wake() ends at once: a posted call, a new timer
// or a close request is handled without waiting out the timeout. One per GLFWMessageThread.
// wait on the loop's thread (the main thread), wake from any thread, also before the window library
// is initialised and after it is terminated.
class WindowEventWait {
 public:
  WindowEventWait();
  ~WindowEventWait();
  WindowEventWait(const WindowEventWait&) = delete;
  WindowEventWait& operator=(const WindowEventWait&) = delete;

  // Waits `timeoutMilliseconds`, or less when woken or (Windows) when a message arrives, then
  // dispatches the window events that arrived through the window library (glfwPollEvents), so that
  // callbacks run on the calling thread; and puts the window system's error handler back
  // (window_system_watch.h).
  //
  // X11: this replaces glfwWaitEventsTimeout, which also returns as soon as the X connection is
  // readable: that connection is shared with the render thread's OpenGL and window queries, and the
  // library's wait spins on their replies until the render thread has read them. In an idle window
  // that spinning cost more CPU time than drawing the frames. Here an event waits at most the
  // timeout before it is handled. Windows has no such sharing: the thread's message queue ends the
  // wait as well.
  void wait(int timeoutMilliseconds);
  // Ends the current wait, or the next one if none is under way.
  void wake();

 private:
  // An eventfd (X11) or an auto-reset event's handle (Windows); -1 or 0 when it could not be made,
  // and then wake() does nothing and every wait lasts its timeout.
  intptr_t wakeHandle_;
};

#endif  // WINDOW_WINDOW_EVENT_WAIT_H_
