#ifndef UPDATER_TASKS_REMOVE_OLD_FILES_TASK_H_
#define UPDATER_TASKS_REMOVE_OLD_FILES_TASK_H_

#include <string>

#include <boost/filesystem/path.hpp>

#include "runtime/task_base.h"

namespace updater::tasks {

// The start-up clean-up: deletes every file below the root folder whose path ends with the suffix
// (".remove" for the files moved aside by earlier updates). Runs on a pool worker.
class RemoveOldFilesTask : public TaskBase {
 public:
  RemoveOldFilesTask(boost::filesystem::path rootFolder, std::string suffix);

  bool process() override;

  // Walks `folder` and its real subfolders. Links to folders are neither entered nor deleted: a
  // link cycle would never end, and a link out of the tree would reach files that are not ours.
  // Deletion errors are ignored; a folder that cannot be listed is logged and skipped.
  void removeFiles(const boost::filesystem::path& folder);

 private:
  const boost::filesystem::path rootFolder_;
  const std::string suffix_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_REMOVE_OLD_FILES_TASK_H_
