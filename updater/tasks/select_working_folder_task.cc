#include "updater/tasks/select_working_folder_task.h"

#include <memory>
#include <utility>

#include "updater/tasks/remove_leftover_downloads_task.h"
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
  // What a killed run left in the chosen folder goes first; the update follows it, so no download
  // of this run can have made a file there yet.
  TaskPtr leftovers =
      std::make_shared<RemoveLeftoverDownloadsTask>(model.updateState().getSelectedPath());
  leftovers->addOnBoth(serversTest);
  model.pool().post(leftovers);
  return true;
}

}  // namespace updater::tasks
