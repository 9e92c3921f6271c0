#ifndef WINDOW_GLFW_HANDLER_WIN32_H_
#define WINDOW_GLFW_HANDLER_WIN32_H_

#include <cstdint>

#include "window/glfw_handler_base.h"

// Attaches the handler to its native window, as the window property "CORVANTA" (the handler's
// address). On Windows it also hooks the window procedure: every message the window receives goes
// first to onNativeMessage. X11 has no window procedure, so there the property is an X11 property
// and onNativeMessage is never called. Main thread.
class glfwHandlerWin32 : public glfwHandlerBase {
 public:
  static constexpr char kPropertyName[] = "CORVANTA";

  void installPlatformHandler(GLFWwindow* window) override;
  // Undoes installPlatformHandler before the native window is destroyed, so that the messages of
  // its destruction, and any later one, go straight to the window library and never reach this
  // object, which may be half destroyed by then. Later calls do nothing. Main thread.
  void removePlatformHandler(GLFWwindow* window);

  // Windows: called on the main thread for every message of the window, from inside the message
  // loop's event wait (or from a SendMessage of the main thread), while the handler is installed.
  // 0 consumes the message (the window procedure returns 0); anything else passes it on to the
  // window library.
  virtual int onNativeMessage(void* /*hwnd*/,
                              unsigned /*message*/,
                              uintptr_t /*wParam*/,
                              intptr_t /*lParam*/) {
    return -1;
  }

  // The handler whose address the window's "CORVANTA" property holds, or null. Main thread.
  static glfwHandlerWin32* fromNativeWindow(GLFWwindow* window);

 private:
  friend class glfwHandlerWin32Procedure;

  // The window procedure that installPlatformHandler replaced (Windows); unused on X11.
  void* previousProcedure_ = nullptr;
};

#endif  // WINDOW_GLFW_HANDLER_WIN32_H_
