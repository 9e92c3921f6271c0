/*
 * Gets one listed file out of the way through the inherited removeFile, then reports it to the
 * update state.
 */
#include "updater/tasks/remove_file_task.h"

#include <utility>

namespace updater::tasks {

RemoveFileTask::RemoveFileTask(UpdaterApi* api,
                               boost::filesystem::path installFolder,
                               std::string filename)
    : UpdaterApiChild(api),
      installFolder_(std::move(installFolder)),
      filename_(std::move(filename)) {}

bool RemoveFileTask::process() {
  // False means that neither the deletion nor the rename to the ".remove" name worked.
  const bool ok = removeFile(installFolder_ / boost::filesystem::path(filename_));
  api()->updateState().markFileDone(filename_, true);
  return ok;
}

}  // namespace updater::tasks
