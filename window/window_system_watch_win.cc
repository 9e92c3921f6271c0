// Windows: no other program can destroy the window. DestroyWindow fails for a window of another
// thread, let alone of another process; what another program can do is ask the window to close
// (WM_CLOSE, as the close button and the task manager's "End task" do), which reaches the window
// library's close callback and so onClose, the close button's path. Nor does a failed request
// about a window end the process, as X11's default error handler does. So there is nothing to
// catch, and the window is gone only after the teardown has destroyed it.

#include "window/window_system_watch.h"

#include <windows.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

void InstallWindowSystemErrorHandler() {}

void WatchWindow(GLFWwindow* /*window*/) {}

void UnwatchWindow(GLFWwindow* /*window*/) {}

bool WindowDestroyed(GLFWwindow* window) {
  // Only the teardown destroys it, and it stops asking before that; this holds whatever changes.
  const HWND native = window ? glfwGetWin32Window(window) : nullptr;
  return native && !IsWindow(native);
}
