#ifndef WINDOW_GLFW_APP_MAIN_WINDOW_H_
#define WINDOW_GLFW_APP_MAIN_WINDOW_H_

#include "window/glfw_app_window.h"

// The base of an application's main window; the same as GLFWAppWindow.
class GLFWAppMainWindow : public GLFWAppWindow {};

#endif  // WINDOW_GLFW_APP_MAIN_WINDOW_H_
