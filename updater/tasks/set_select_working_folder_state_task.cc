/*
 * Asks the update state for the best folder, then either queues its selection on the pool or shows
 * the folder screen.
 */
#include "updater/tasks/set_select_working_folder_state_task.h"

#include <memory>

#include "updater/tasks/select_working_folder_task.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

bool SetSelectWorkingFolderStateTask::process() {
  UpdaterApi& model = window_->model();
  const auto [found, key] = model.updateState().selectBestFolder();
  if (found)
    model.pool().post(std::make_shared<SelectWorkingFolderTask>(window_, key));
  else
    window_->showScreen(Screen::kFolder);
  // Finding no folder is an ordinary outcome, so it succeeds too.
  return true;
}

}  // namespace updater::tasks
