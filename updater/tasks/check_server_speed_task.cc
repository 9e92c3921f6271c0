/*
 * Times one request to a server, pausing between failed attempts, and stores the first successful
 * result under the server's URL.
 */
#include "updater/tasks/check_server_speed_task.h"

#include <cstdint>
#include <utility>

#include "updater/tasks/retry_pause.h"

namespace updater::tasks {

CheckServerSpeedTask::CheckServerSpeedTask(UpdaterApi* api, std::string url)
    : NetworkBaseTask(api, Connections::kOwn), url_(std::move(url)) {}

bool CheckServerSpeedTask::process() {
  int64_t milliseconds = states::UpdateState::kNotMeasured;
  for (int attempt = 0; attempt < kServiceRequestAttempts && !aborted(); ++attempt) {
    if (client().measureServerSpeed(url_, milliseconds)) {
      api()->updateState().setServerSpeed(url_, milliseconds);
      return true;
    }
    RetryPause();
  }
  // Nothing is stored on this path, whether attempts ran out or an abort came.
  return false;
}

}  // namespace updater::tasks
