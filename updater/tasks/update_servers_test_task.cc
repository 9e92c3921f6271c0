/*
 * Asks for the update servers until a list with entries arrives, the attempts run out or the task
 * is aborted.
 */
#include "updater/tasks/update_servers_test_task.h"

#include <string>
#include <vector>

#include "diagnostics/log_record.h"
#include "updater/tasks/retry_pause.h"

namespace updater::tasks {

bool UpdateServersTestTask::process() {
  for (int attempt = 0; attempt < kServiceRequestAttempts && !aborted(); ++attempt) {
    std::vector<std::string> servers;
    if (client().requestGetUpdateServersList(servers)) {
      if (!servers.empty()) {
        // Recorded first, because startServerSpeedTests reads the servers back from the update
        // state and starts nothing when it finds none.
        api()->updateState().addServers(servers);
        api()->startServerSpeedTests();
        return true;
      }
      LOG_WARNING("updater::tasks::UpdateServersTestTask::process")
          << "the update server list is empty";
    }
    RetryPause();
  }
  return false;
}

}  // namespace updater::tasks
