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
  // glfwPollEvents takes messages until the queue is empty: a queue that another thread or program
  // keeps filling would keep this thread in it for ever, and the loop would never get back to its
  // posted calls or a close request. So at most kMessagesPerTurn are dispatched here (to the
  // library's window procedure, as glfwPollEvents would), and the library is asked only once the
  // queue has been emptied; whatever is left is taken on the next turn, which does not wait.
  constexpr int kMessagesPerTurn = 256;
  MSG message;
  for (int taken = 0; taken < kMessagesPerTurn; ++taken) {
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      glfwPollEvents();
      return;
    }
    if (message.message == WM_QUIT) {
      // What the library does with it: every window is asked to close.
      PostQuitMessage(static_cast<int>(message.wParam));
      glfwPollEvents();
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
