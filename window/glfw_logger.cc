/*
 * Filters the window library's errors by substring and logs the rest.
 */
#include "window/glfw_logger.h"

#include <string>
#include <vector>

#include "diagnostics/log_record.h"

void GLFWLogger::log(int code, const char* description) {
  static const std::vector<std::string> ignored = {"Win32: Failed to convert clipboard to string",
                                                   "Win32: Failed to open clipboard"};
  // A std::string cannot be built from null; the empty text matches no ignored entry, so the code
  // is still logged.
  const std::string text = description ? description : "";
  for (const std::string& skip : ignored) {
    if (text.find(skip) != std::string::npos)
      return;
  }
  LOG_ERROR("GLFWLogger::log") << "E GLFW[" << code << "] : " << text;
}
