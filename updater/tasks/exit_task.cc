#include "updater/tasks/exit_task.h"

#include <string>

#include "app/core/folders.h"
#include "system/process_command.h"
#include "system/process_launch.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

bool ExitTask::process() {
  if (startPlayer_ != kStartPlayer) {
    // The run ends as the window's close button ends it: the teardown stops the pool before
    // anything goes (no download is cut short), and the process then exits normally, so the
    // modules are unloaded (the collector writes its report).
    window_->requestClose();
    return true;
  }
  if (!window_->model().takePlayerStart())
    return true;

  ProcessCommand command;
  command.executable = GetPlayerPath(window_->model().updateState().getSelectedPath());
  const std::string arguments = window_->arguments();
  if (!arguments.empty()) {
    command.useRawArguments = true;
    command.setRawArguments(arguments);
  }
  platform::ProcessInformation information;
  createHProcess(&information, command, false);
  window_->model().setPlayerStarted(information.process_id != 0);
  window_->requestClose();
  return true;
}

}  // namespace updater::tasks
