#include "updater/tasks/select_working_folder_task.h"

#include <memory>
#include <utility>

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
  model.pool().post(serversTest);
  return true;
}

}  // namespace updater::tasks
