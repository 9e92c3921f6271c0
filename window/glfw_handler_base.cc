/*
 * Turns GLFW's plain C callbacks into virtual calls on a handler object. The handler travels as
 * the window's user pointer: registerCallbacks stores it, and each callback fetches it through
 * Handler and passes its arguments on. The bool and int results of the handler are dropped, since
 * GLFW's callbacks return nothing.
 */
#include "window/glfw_handler_base.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace {

// The cast is right only for a pointer stored as glfwHandlerBase*, as registerCallbacks does;
// other code must not replace the user pointer.
glfwHandlerBase* Handler(GLFWwindow* window) {
  return static_cast<glfwHandlerBase*>(glfwGetWindowUserPointer(window));
}

}  // namespace

void glfwHandlerBase::registerCallbacks(GLFWwindow* window, glfwHandlerBase* handler) {
  // Set first, because the callbacks use it without a null test.
  glfwSetWindowUserPointer(window, handler);
  glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    Handler(w)->onKey(key, scancode, action, mods);
  });
  glfwSetCursorPosCallback(
      window, [](GLFWwindow* w, double x, double y) { Handler(w)->onCursorPos(x, y); });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
    Handler(w)->onMouseButton(button, action, mods);
  });
  glfwSetScrollCallback(window,
                        [](GLFWwindow* w, double dx, double dy) { Handler(w)->onScroll(dx, dy); });
  glfwSetCharCallback(window,
                      [](GLFWwindow* w, unsigned codepoint) { Handler(w)->onChar(codepoint); });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { Handler(w)->onRefresh(); });
  glfwSetWindowCloseCallback(window, [](GLFWwindow* w) { Handler(w)->onClose(); });
  glfwSetWindowFocusCallback(window,
                             [](GLFWwindow* w, int focused) { Handler(w)->onFocus(focused); });
  glfwSetWindowPosCallback(window, [](GLFWwindow* w, int x, int y) { Handler(w)->onPos(x, y); });
  glfwSetWindowSizeCallback(
      window, [](GLFWwindow* w, int width, int height) { Handler(w)->onSize(width, height); });
  glfwSetWindowIconifyCallback(
      window, [](GLFWwindow* w, int iconified) { Handler(w)->onIconify(iconified); });
  glfwSetCursorEnterCallback(
      window, [](GLFWwindow* w, int entered) { Handler(w)->onCursorEnter(entered); });
}
