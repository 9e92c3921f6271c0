#ifndef UPDATER_TASKS_REMOVE_LEFTOVER_DOWNLOADS_TASK_H_
#define UPDATER_TASKS_REMOVE_LEFTOVER_DOWNLOADS_TASK_H_

#include <boost/filesystem/path.hpp>

#include "runtime/task_base.h"

namespace updater::tasks {

// Deletes, in `folder`, the temporary files that downloads of an earlier run left when that run was
// killed mid-file: regular files with a temporary name of ours (IsTemporaryFileName) that no living
// run holds (a download keeps its file locked while it writes it). Links, folders and every other
// name stay. With `recursive`, subfolders are swept too, never through a folder link. Any thread.
void RemoveLeftoverDownloads(const boost::filesystem::path& folder, bool recursive);

// Whether `relativeFolder` (a folder path inside `installFolder`) is reached through a folder link:
// the install folder's own sweep does not enter such links, so downloads into it sweep it first.
bool ReachedThroughLink(const boost::filesystem::path& installFolder,
                        const boost::filesystem::path& relativeFolder);

// The start-up sweep of the install folder and every folder below it: downloads make their
// temporary files beside their targets. Queued once the install folder is chosen and held, ahead
// of everything that could start a download. Runs on a pool worker; always succeeds.
class RemoveLeftoverDownloadsTask : public TaskBase {
 public:
  explicit RemoveLeftoverDownloadsTask(boost::filesystem::path installFolder);

  bool process() override;

 private:
  const boost::filesystem::path installFolder_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_REMOVE_LEFTOVER_DOWNLOADS_TASK_H_
