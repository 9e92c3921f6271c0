/*
 * Builds the version check for the window's branch and hands it to the pool.
 */
#include "updater/tasks/start_update_task.h"

#include <string>

#include "updater/tasks/updater_api.h"
#include "updater/tasks/workflow_messages.h"

namespace updater::tasks {

bool StartUpdateTask::process() {
  std::string branch = window_->branch();
  if (branch.empty())
    branch = kReleaseBranch;
  UpdaterApi& model = window_->model();
  TaskPtr check = model.factory().createCheckVersionGetUpdateListTask(kPlayerProduct, branch);
  // Attached before the post: once queued, the check may run and fail on another thread at once.
  check->addOnFailure(model.factory().createErrorTask(kCheckUpdatesFailedMessage));
  model.pool().post(check);
  return true;
}

}  // namespace updater::tasks
