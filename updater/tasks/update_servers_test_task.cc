#include "updater/tasks/update_servers_test_task.h"

#include <string>
#include <vector>

#include "updater/tasks/retry_pause.h"

namespace updater::tasks {

bool UpdateServersTestTask::process() {
  for (int attempt = 0; attempt < kServiceRequestAttempts && !aborted(); ++attempt) {
    std::vector<std::string> servers;
    if (client().requestGetUpdateServersList(servers)) {
      api()->updateState().addServers(servers);
      api()->startServerSpeedTests();
      return true;
    }
    RetryPause();
  }
  return false;
}

}  // namespace updater::tasks
