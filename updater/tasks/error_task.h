#ifndef UPDATER_TASKS_ERROR_TASK_H_
#define UPDATER_TASKS_ERROR_TASK_H_

#include <string>

#include "runtime/task_base.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

// Puts a message on the error screen (the error state emits ErrorRaised). Any thread.
class ErrorTask : public TaskBase, public UpdaterApiChild {
 public:
  ErrorTask(UpdaterApi* api, std::string message);

  bool process() override;

 private:
  const std::string message_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_ERROR_TASK_H_
