#ifndef UPDATER_TASKS_CHECK_VERSION_GET_UPDATE_LIST_TASK_H_
#define UPDATER_TASKS_CHECK_VERSION_GET_UPDATE_LIST_TASK_H_

#include <string>

#include "updater/tasks/network_base_task.h"

namespace updater::tasks {

// Fetches the file list of `product` on `branch` from the selected server (or the default one)
// and stores it, which emits UpdateListReady. With trusted release keys the list is stored only
// once it agrees with the release's signed metadata (signed_release_check.h); a refused list
// fails the task at once. Three attempts; after an abort the transfer in progress and every
// remaining attempt fail at once. Runs on a pool worker.
class CheckVersionGetUpdateListTask : public NetworkBaseTask {
 public:
  CheckVersionGetUpdateListTask(UpdaterApi* api, std::string product, std::string branch);

  bool process() override;

  // The service's name for the product on `branch`: the product itself on the release branch,
  // otherwise the digest of the product name with "_corvanta" appended.
  static std::string ProductKey(const std::string& product, const std::string& branch);

 private:
  const std::string branch_;
  const std::string product_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_CHECK_VERSION_GET_UPDATE_LIST_TASK_H_
