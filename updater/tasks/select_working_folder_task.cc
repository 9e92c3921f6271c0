#include "updater/tasks/select_working_folder_task.h"

#include <memory>
#include <utility>

#include "updater/tasks/lock_install_folder_task.h"
#include "updater/tasks/start_update_task.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

SelectWorkingFolderTask::SelectWorkingFolderTask(UpdaterWindowInterface* window, std::string key)
    : window_(window), key_(std::move(key)) {}

bool SelectWorkingFolderTask::process() {
  UpdaterApi& model = window_->model();
  model.updateState().setSelectedFolder(key_);
  window_->showScreen(Screen::kUpdate);
  TaskPtr serversTest = model.factory().createUpdateServersTestTask();
  serversTest->addOnFailure(std::make_shared<StartUpdateTask>(window_));
  // The folder is claimed for this run first (a second launcher started on it waits here, on the
  // update screen), then the update follows.
  TaskPtr claim =
      std::make_shared<LockInstallFolderTask>(&model, model.updateState().getSelectedPath());
  claim->addOnSuccess(serversTest);
  model.pool().post(claim);
  return true;
}

}  // namespace updater::tasks
