#ifndef UPDATER_TASKS_REMOVE_LEFTOVER_DOWNLOADS_TASK_H_
#define UPDATER_TASKS_REMOVE_LEFTOVER_DOWNLOADS_TASK_H_

#include <unordered_map>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "runtime/task_base.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

// What RemoveLeftoverDownloads left of ours.
struct LeftoverSweep {
  // The wanted files it found (they stay).
  std::vector<boost::filesystem::path> wantedFound;
  // Something else of ours stays: a file another run holds, or one that cannot be removed.
  bool othersStay = false;
};

// The paths of the partial files that stay, looked up by their file name first: a sweep tests
// every entry of the install tree against them, and a fresh install wants one for each of its
// files (a set ordered by paths costs more to build than the whole sweep).
class WantedFiles {
 public:
  void insert(const boost::filesystem::path& path);
  // Whether `path` is one of them, as boost::filesystem::path compares.
  bool contains(const boost::filesystem::path& path) const;

 private:
  std::unordered_map<boost::filesystem::path::string_type, std::vector<boost::filesystem::path>>
      byName_;
};

// Deletes, in `folder`, the files downloads left that no current download wants: regular files
// with a download name of ours (IsDownloadFileName) that are not in `wanted` and that no living run
// holds (a download keeps its file locked while it writes it). Links, folders and every other name
// stay. With `recursive`, subfolders are swept too, never through a folder link. Any thread.
LeftoverSweep RemoveLeftoverDownloads(const boost::filesystem::path& folder,
                                      bool recursive,
                                      const WantedFiles& wanted);

// The sweep of the install folder once the file list has been checked against it: the partial
// files of the downloads this run needs stay (they are continued), everything else of ours that a
// cut-short download of an earlier run left goes, in the install folder and every folder below it,
// in each folder a download of this run reaches through a link, and in each folder behind a link
// where an earlier run made partial files (DownloadFolderRecord, which is told what stays in
// each). Runs on a pool worker, beside the first downloads (it never touches a file they want);
// always succeeds.
class RemoveLeftoverDownloadsTask : public TaskBase, public UpdaterApiChild {
 public:
  RemoveLeftoverDownloadsTask(UpdaterApi* api, boost::filesystem::path installFolder);

  bool process() override;

 private:
  const boost::filesystem::path installFolder_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_REMOVE_LEFTOVER_DOWNLOADS_TASK_H_
