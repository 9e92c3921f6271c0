#ifndef UPDATER_TASKS_REMOVE_LEFTOVER_DOWNLOADS_TASK_H_
#define UPDATER_TASKS_REMOVE_LEFTOVER_DOWNLOADS_TASK_H_

#include <boost/filesystem/path.hpp>

#include "runtime/task_base.h"

namespace updater::tasks {

// Deletes the temporary files that downloads of an earlier run left in the install folder when
// that run was killed mid-file. Only the folder itself is looked at (downloads make their files
// there and nowhere else), and only regular files with a temporary name of ours
// (IsTemporaryFileName) go: links, folders and every other name stay. Queued once the install
// folder is chosen, ahead of everything that could start a download. Runs on a pool worker;
// always succeeds.
class RemoveLeftoverDownloadsTask : public TaskBase {
 public:
  explicit RemoveLeftoverDownloadsTask(boost::filesystem::path installFolder);

  bool process() override;

 private:
  const boost::filesystem::path installFolder_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_REMOVE_LEFTOVER_DOWNLOADS_TASK_H_
