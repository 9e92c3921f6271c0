#include "updater/tasks/remove_leftover_downloads_task.h"

#include <utility>

#include <boost/filesystem/operations.hpp>

#include "diagnostics/log_record.h"
#include "updater/tasks/temporary_file.h"

namespace updater::tasks {

namespace fs = boost::filesystem;

RemoveLeftoverDownloadsTask::RemoveLeftoverDownloadsTask(fs::path installFolder)
    : installFolder_(std::move(installFolder)) {}

bool RemoveLeftoverDownloadsTask::process() {
  boost::system::error_code error;
  // A folder that is missing or cannot be listed holds nothing of ours to remove.
  for (fs::directory_iterator entry(installFolder_, error), end; !error && entry != end;
       entry.increment(error)) {
    const fs::path& path = entry->path();
    if (!IsTemporaryFileName(path.filename().string()))
      continue;
    boost::system::error_code status_error;
    if (!fs::is_regular_file(fs::symlink_status(path, status_error)) || status_error)
      continue;
    boost::system::error_code removed;
    fs::remove(path, removed);
    if (removed) {
      LOG_WARNING("RemoveLeftoverDownloadsTask::process")
          << "cannot remove " << path.string() << ": " << removed.message();
    } else {
      LOG_INFO("RemoveLeftoverDownloadsTask::process") << "removed " << path.string();
    }
  }
  return true;
}

}  // namespace updater::tasks
