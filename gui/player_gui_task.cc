/*
 * Forwards a command id to the root's handler, or does nothing.
 */
#include "gui/player_gui_task.h"

#include "gui/player_gui.h"
#include "window/player_gui_command_handler.h"

bool GUICommandTask::process() {
  if (gui && gui->commandHandler())
    gui->commandHandler()->onCommand(commandId_);
  return true;
}
