/*
 * Forwards each command id unchanged to the window's virtual onCommand.
 */
#include "window/glfw_app_window_command_handler.h"

#include "window/glfw_app_window.h"

void GLFWAppWindowCommandHandler::onCommand(int id) {
  window_->onCommand(id);
}
