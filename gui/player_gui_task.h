#ifndef GUI_PLAYER_GUI_TASK_H_
#define GUI_PLAYER_GUI_TASK_H_

#include "runtime/task_base.h"

class PlayerGUI;

// A task that a widget runs through its GUI root: the root fills in `gui` before running it.
class PlayerGUITask : public TaskBase {
 public:
  PlayerGUITask* asPlayerGUITask() override { return this; }

  PlayerGUI* gui = nullptr;
};

// Turns a button's numeric command into a call on the root's command handler (the window's
// onCommand), on the thread that delivered the input. Always succeeds.
class GUICommandTask : public PlayerGUITask {
 public:
  explicit GUICommandTask(int commandId) : commandId_(commandId) {}
  bool process() override;

  int commandId() const { return commandId_; }

 private:
  int commandId_;
};

#endif  // GUI_PLAYER_GUI_TASK_H_
