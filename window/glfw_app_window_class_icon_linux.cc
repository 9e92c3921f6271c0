// X11 windows have no class, and X11 programs no icon resources: an X11 window gets its icon from
// setIcon (glfwSetWindowIcon).
#include "window/glfw_app_window.h"

bool GLFWAppWindow::setClassIcon(int /*resourceId*/) {
  return false;
}

void GLFWAppWindow::restoreClassIcon(GLFWwindow* /*window*/) {}
