#include "updater/tasks/select_working_folder_task.h"

#include <memory>
#include <utility>

#include "updater/tasks/lock_install_folder_task.h"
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
  // The folder is claimed for this run first (a second launcher started on it waits here, on the
  // update screen); then what a killed run left in it goes, and the update follows, so no download
  // of this run can have made a file there yet.
  const boost::filesystem::path folder = model.updateState().getSelectedPath();
  TaskPtr claim = std::make_shared<LockInstallFolderTask>(&model, folder);
  TaskPtr leftovers = std::make_shared<RemoveLeftoverDownloadsTask>(folder);
  claim->addOnSuccess(leftovers);
  leftovers->addOnBoth(serversTest);
  model.pool().post(claim);
  return true;
}

}  // namespace updater::tasks
