#ifndef UPDATER_TASKS_START_CHECK_WORKING_FOLDER_TASK_H_
#define UPDATER_TASKS_START_CHECK_WORKING_FOLDER_TASK_H_

#include "runtime/task_base.h"
#include "updater/tasks/updater_window_interface.h"

namespace updater::tasks {

// Begins the folder step: queues the tests of the two candidate folders, one after the other,
// followed by the choice between them. Creates the per-user folder when it is missing. Runs on a
// pool worker, or on the GUI thread when a firewall-screen button fires it.
class StartCheckWorkingFolderTask : public TaskBase {
 public:
  explicit StartCheckWorkingFolderTask(UpdaterWindowInterface* window) : window_(window) {}

  bool process() override;

 private:
  UpdaterWindowInterface* window_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_START_CHECK_WORKING_FOLDER_TASK_H_
