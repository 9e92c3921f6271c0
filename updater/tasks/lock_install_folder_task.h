#ifndef UPDATER_TASKS_LOCK_INSTALL_FOLDER_TASK_H_
#define UPDATER_TASKS_LOCK_INSTALL_FOLDER_TASK_H_

#include <condition_variable>
#include <mutex>

#include <boost/filesystem/path.hpp>

#include "runtime/task_base.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

// Claims the install folder for this run, so that one run at a time works on it: a launcher
// started twice (a double-click) would otherwise download into the same folder twice and sweep
// away the other's temporary files. Waits while another run holds the folder, the update state
// telling the screen so (setWaitingForInstallFolder), then hands the claim to the model, which
// keeps it until the run ends. A folder that cannot be claimed at all (one this user cannot write,
// a file system without such locks) is used without a claim, with a warning record.
//
// Runs on a pool worker; abort from any thread ends the wait at once. Fails only when aborted.
class LockInstallFolderTask : public TaskBase, public UpdaterApiChild {
 public:
  LockInstallFolderTask(UpdaterApi* api, boost::filesystem::path installFolder);

  bool process() override;
  void abort() override;

 private:
  const boost::filesystem::path installFolder_;
  // A leaf lock (docs/threads.md): guards aborted_ for the wait.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool aborted_ = false;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_LOCK_INSTALL_FOLDER_TASK_H_
