#ifndef UPDATER_TASKS_START_UPDATE_TASK_H_
#define UPDATER_TASKS_START_UPDATE_TASK_H_

#include "runtime/task_base.h"
#include "updater/tasks/updater_window_interface.h"

namespace updater::tasks {

// Begins the update proper: queues the file-list request for the player on the window's branch
// ("release" when none was given), with the check-updates error behind it. Runs on a pool worker.
class StartUpdateTask : public TaskBase {
 public:
  explicit StartUpdateTask(UpdaterWindowInterface* window) : window_(window) {}

  bool process() override;

 private:
  UpdaterWindowInterface* window_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_START_UPDATE_TASK_H_
