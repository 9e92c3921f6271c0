#ifndef UPDATER_TASKS_SELECT_WORKING_FOLDER_TASK_H_
#define UPDATER_TASKS_SELECT_WORKING_FOLDER_TASK_H_

#include <string>

#include "runtime/task_base.h"
#include "updater/tasks/updater_window_interface.h"

namespace updater::tasks {

// Makes the candidate `key` the install folder, shows the update screen and queues the removal of
// leftover temporary files there, followed by the server selection; when no server list comes,
// the update starts against the default server. Runs on a pool worker, or on the GUI thread when
// a folder-screen button fires it.
class SelectWorkingFolderTask : public TaskBase {
 public:
  SelectWorkingFolderTask(UpdaterWindowInterface* window, std::string key);

  bool process() override;

 private:
  UpdaterWindowInterface* window_;
  const std::string key_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_SELECT_WORKING_FOLDER_TASK_H_
