/*
 * Gives the GUI a command receiver that is separate from the window class.
 */
#ifndef WINDOW_GLFW_APP_WINDOW_COMMAND_HANDLER_H_
#define WINDOW_GLFW_APP_WINDOW_COMMAND_HANDLER_H_

#include "window/player_gui_command_handler.h"

class GLFWAppWindow;

// Passes the GUI's commands to its window's onCommand.
class GLFWAppWindowCommandHandler : public PlayerGUICommandHandler {
 public:
  explicit GLFWAppWindowCommandHandler(GLFWAppWindow* window) : window_(window) {}
  void onCommand(int id) override;

 private:
  // Not owned; the window holds this handler as a member.
  GLFWAppWindow* window_;
};

#endif  // WINDOW_GLFW_APP_WINDOW_COMMAND_HANDLER_H_
