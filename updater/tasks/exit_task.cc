#include "updater/tasks/exit_task.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/folders.h"
#include "system/process_command.h"
#include "system/process_launch.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

namespace {

// Ends the process without running static destructors. The render thread is still running here,
// and destroying the module loaders and the logging module under it could crash the process on
// its way out. Log records are already on disk (the logging module writes each one through); the C
// streams are flushed by hand.
[[noreturn]] void EndProcessNow() {
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace

bool ExitTask::process() {
  if (startPlayer_ != kStartPlayer) {
    // A worker may be writing a downloaded file: ending the process under it would leave the file
    // cut short in the install folder.
    window_->model().pool().AbortStop();
    EndProcessNow();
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
  window_->requestClose();
  return true;
}

}  // namespace updater::tasks
