#ifndef WINDOW_GLFW_HANDLER_WIN32_H_
#define WINDOW_GLFW_HANDLER_WIN32_H_

#include <cstdint>

#include "window/glfw_handler_base.h"

// Attaches the handler to its native window. On Windows it hooks the window procedure and passes
// raw messages to onNativeMessage; X11 has no window procedure, so here it sets the X11 property
// "CORVANTA" on the window (the handler's address) and onNativeMessage is never called. Main
// thread.
class glfwHandlerWin32 : public glfwHandlerBase {
 public:
  static constexpr char kPropertyName[] = "CORVANTA";

  void installPlatformHandler(GLFWwindow* window) override;
  // 0 consumes a message; anything else passes it on.
  virtual int onNativeMessage(void* /*hwnd*/,
                              unsigned /*message*/,
                              uintptr_t /*wParam*/,
                              intptr_t /*lParam*/) {
    return -1;
  }

  // The handler whose address the window's "CORVANTA" property holds, or null. Main thread.
  static glfwHandlerWin32* fromNativeWindow(GLFWwindow* window);

 private:
  // What Windows keeps as the previous window procedure; unused on X11.
  void* previousProcedure_ = nullptr;
};

#endif  // WINDOW_GLFW_HANDLER_WIN32_H_
