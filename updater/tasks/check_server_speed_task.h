#ifndef UPDATER_TASKS_CHECK_SERVER_SPEED_TASK_H_
#define UPDATER_TASKS_CHECK_SERVER_SPEED_TASK_H_

#include <string>

#include "updater/tasks/network_base_task.h"

namespace updater::tasks {

// Times one small request to an update server (3 attempts) and records the time; a server that
// never answers keeps its unmeasured time. Runs on a pool worker, beside the other servers' tests.
// Every server is timed over a new connection of its own, handshakes included, so that the times
// compare: a connection that an earlier request left open would spare one server its handshake.
class CheckServerSpeedTask : public NetworkBaseTask {
 public:
  CheckServerSpeedTask(UpdaterApi* api, std::string url);

  bool process() override;

 private:
  const std::string url_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_CHECK_SERVER_SPEED_TASK_H_
