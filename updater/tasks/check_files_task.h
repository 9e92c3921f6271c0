#ifndef UPDATER_TASKS_CHECK_FILES_TASK_H_
#define UPDATER_TASKS_CHECK_FILES_TASK_H_

#include <boost/filesystem/path.hpp>

#include "runtime/task_base.h"
#include "updater/tasks/check_file_function.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

// Compares every listed file with the install folder and sets its download and removal flags,
// then emits FilesNeedWork or AllDone; a player that is kept but not executable is made so. Always
// succeeds. Runs on a pool worker; files are read one
// after the other.
class CheckFilesTask : public TaskBase, public UpdaterApiChild, public CheckFileFunction {
 public:
  CheckFilesTask(UpdaterApi* api, boost::filesystem::path installFolder);

  bool process() override;

 private:
  const boost::filesystem::path installFolder_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_CHECK_FILES_TASK_H_
