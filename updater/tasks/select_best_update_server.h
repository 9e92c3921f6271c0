#ifndef UPDATER_TASKS_SELECT_BEST_UPDATE_SERVER_H_
#define UPDATER_TASKS_SELECT_BEST_UPDATE_SERVER_H_

#include "runtime/task_base.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

// Selects the server with the smallest time (the first in URL order on ties), which emits
// ServerSelected. Runs once, on a pool worker, after every speed test has finished.
class SelectBestUpdateServer : public TaskBase, public UpdaterApiChild {
 public:
  explicit SelectBestUpdateServer(UpdaterApi* api) : UpdaterApiChild(api) {}

  bool process() override;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_SELECT_BEST_UPDATE_SERVER_H_
