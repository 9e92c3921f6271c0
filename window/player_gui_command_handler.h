#ifndef WINDOW_PLAYER_GUI_COMMAND_HANDLER_H_
#define WINDOW_PLAYER_GUI_COMMAND_HANDLER_H_

// Receives the numeric commands of the GUI's buttons, on the thread that delivered the input.
class PlayerGUICommandHandler {
 public:
  virtual ~PlayerGUICommandHandler() = default;
  virtual void onCommand(int id) = 0;
};

#endif  // WINDOW_PLAYER_GUI_COMMAND_HANDLER_H_
