#ifndef UPDATER_TASKS_EXIT_TASK_H_
#define UPDATER_TASKS_EXIT_TASK_H_

#include <cstdint>

#include "runtime/task_base.h"
#include "updater/tasks/updater_window_interface.h"

namespace updater::tasks {

// Ends the run. With startPlayer kStartPlayer it starts the player from the chosen folder's "lib"
// with the program's own arguments and asks the window to close, once per run: a later one does
// nothing. With any other value it only asks the window to close: the run then ends with exit code
// 0 as after the close button, the pool stopped (aborting its tasks and waiting for the bodies in
// progress, so that no file is left half written) before the process ends normally. Any thread.
class ExitTask : public TaskBase {
 public:
  // The values of startPlayer: start the player and close the window, or end the process.
  static constexpr uint32_t kStartPlayer = 1;
  static constexpr uint32_t kEndProcess = 0;

  ExitTask(uint32_t startPlayer, UpdaterWindowInterface* window)
      : startPlayer_(startPlayer), window_(window) {}

  bool process() override;

 private:
  const uint32_t startPlayer_;
  UpdaterWindowInterface* window_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_EXIT_TASK_H_
