#include "window/window_event_wait.h"

#include <windows.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "window/window_system_watch.h"

// An event of our own rather than glfwPostEmptyEvent: it wakes the loop also before glfwInit and
// after glfwTerminate, when the window library would only report an error.
WindowEventWait::WindowEventWait()
    : wakeHandle_(reinterpret_cast<intptr_t>(CreateEventW(nullptr, FALSE, FALSE, nullptr))) {}

WindowEventWait::~WindowEventWait() {
  if (wakeHandle_)
    CloseHandle(reinterpret_cast<HANDLE>(wakeHandle_));
}

void WindowEventWait::wake() {
  if (wakeHandle_)
    SetEvent(reinterpret_cast<HANDLE>(wakeHandle_));
}

void WindowEventWait::wait(int timeoutMilliseconds) {
  HANDLE wake = reinterpret_cast<HANDLE>(wakeHandle_);
  // MWMO_INPUTAVAILABLE: messages that an earlier look at the queue left there end the wait too,
  // not only those that arrive during it. The auto-reset event is reset by the wait that it ends.
  MsgWaitForMultipleObjectsEx(wake ? 1 : 0, wake ? &wake : nullptr,
                              static_cast<DWORD>(timeoutMilliseconds < 0 ? 0 : timeoutMilliseconds),
                              QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  InstallWindowSystemErrorHandler();
  glfwPollEvents();
}
