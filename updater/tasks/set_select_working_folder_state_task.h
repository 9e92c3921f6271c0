#ifndef UPDATER_TASKS_SET_SELECT_WORKING_FOLDER_STATE_TASK_H_
#define UPDATER_TASKS_SET_SELECT_WORKING_FOLDER_STATE_TASK_H_

#include "runtime/task_base.h"
#include "updater/tasks/updater_window_interface.h"

namespace updater::tasks {

// After the candidate tests: takes the installed candidate of highest priority by itself, or shows
// the folder screen so that the user picks one. Runs on a pool worker.
class SetSelectWorkingFolderStateTask : public TaskBase {
 public:
  explicit SetSelectWorkingFolderStateTask(UpdaterWindowInterface* window) : window_(window) {}

  bool process() override;

 private:
  UpdaterWindowInterface* window_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_SET_SELECT_WORKING_FOLDER_STATE_TASK_H_
