#ifndef WINDOW_GLFW_LOGGER_H_
#define WINDOW_GLFW_LOGGER_H_

// The window library's error callback: logs "E GLFW[<code>] : <description>" as an error record,
// except the clipboard failures that the library reports in normal use. Any thread.
class GLFWLogger {
 public:
  static void log(int code, const char* description);
};

#endif  // WINDOW_GLFW_LOGGER_H_
