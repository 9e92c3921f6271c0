#ifndef UPDATER_TASKS_REMOVE_FILE_TASK_H_
#define UPDATER_TASKS_REMOVE_FILE_TASK_H_

#include <string>

#include <boost/filesystem/path.hpp>

#include "runtime/task_base.h"
#include "updater/tasks/remove_file_function.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

// Removes one listed file from the install folder and marks it done, whether or not the removal
// worked (a failure is not shown to the user). Runs on a pool worker.
class RemoveFileTask : public TaskBase, public UpdaterApiChild, public RemoveFileFunction {
 public:
  RemoveFileTask(UpdaterApi* api, boost::filesystem::path installFolder, std::string filename);

  bool process() override;

 private:
  const boost::filesystem::path installFolder_;
  const std::string filename_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_REMOVE_FILE_TASK_H_
