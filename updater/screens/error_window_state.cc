/*
 * Shows a failure message with one centred button below it, whose task ends the process.
 */
#include "updater/screens/error_window_state.h"

#include "updater/screens/updater_window.h"
#include "updater/tasks/exit_task.h"
#include "updater/tasks/screen_texts.h"

namespace updater::states {

ErrorWindowState::ErrorWindowState(UpdaterWindow* window, const std::string& messageText)
    : WindowStateBase(window) {
  button = std::make_shared<Button>(this, tasks::kExitCaption, 0, nullptr);
  showLogo();
  setMessage(messageText);
  button->setCommandTask(
      buttonTask(std::make_shared<tasks::ExitTask>(tasks::ExitTask::kEndProcess, window)));
  applyButtonStyle(*button);
  button->setX((windowWidth() - buttonWidth) / 2);
  button->setY((windowHeight() / 3) * 2);
}

void ErrorWindowState::collectWidgets(std::vector<Widget*>& widgets) {
  WindowStateBase::collectWidgets(widgets);
  // The list takes a plain pointer while the shared_ptr member keeps ownership, so the pointer is
  // good only as long as this screen holds the button.
  widgets.push_back(button.get());
}

}  // namespace updater::states
