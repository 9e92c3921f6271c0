/*
 * Hands its stored message to the shared error state when run, and always reports success.
 */
#include "updater/tasks/error_task.h"

#include <utility>

namespace updater::tasks {

ErrorTask::ErrorTask(UpdaterApi* api, std::string message)
    : UpdaterApiChild(api), message_(std::move(message)) {}

bool ErrorTask::process() {
  api()->errorState().setError(message_);
  return true;
}

}  // namespace updater::tasks
