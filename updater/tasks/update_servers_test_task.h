#ifndef UPDATER_TASKS_UPDATE_SERVERS_TEST_TASK_H_
#define UPDATER_TASKS_UPDATE_SERVERS_TEST_TASK_H_

#include "updater/tasks/network_base_task.h"

namespace updater::tasks {

// Fetches the list of update servers (3 attempts), records them unmeasured and starts their speed
// tests. Fails when no list came, and the update then goes on without a selected server. A list
// without servers counts as a failed attempt: it would start no speed test, and nothing would ever
// go on to the version check. Runs on a pool worker.
class UpdateServersTestTask : public NetworkBaseTask {
 public:
  using NetworkBaseTask::NetworkBaseTask;

  bool process() override;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_UPDATE_SERVERS_TEST_TASK_H_
