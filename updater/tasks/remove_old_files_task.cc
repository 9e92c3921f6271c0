#include "updater/tasks/remove_old_files_task.h"

#include <utility>

#include <boost/filesystem/operations.hpp>

#include "diagnostics/log_record.h"

namespace updater::tasks {

namespace fs = boost::filesystem;

RemoveOldFilesTask::RemoveOldFilesTask(fs::path rootFolder, std::string suffix)
    : rootFolder_(std::move(rootFolder)), suffix_(std::move(suffix)) {}

bool RemoveOldFilesTask::process() {
  removeFiles(rootFolder_);
  return true;
}

void RemoveOldFilesTask::removeFiles(const fs::path& folder) {
  boost::system::error_code error;
  const fs::file_status folder_status = fs::status(folder, error);
  if (error || folder_status.type() == fs::file_not_found)
    return;

  fs::directory_iterator entry(folder, error);
  if (error) {
    LOG_ERROR("RemoveOldFilesTask::removeFiles") << "no access rights? " << folder.string();
    return;
  }
  for (; entry != fs::directory_iterator(); entry.increment(error)) {
    if (error)
      break;
    const fs::path& path = entry->path();
    boost::system::error_code status_error;
    const fs::file_status own = fs::symlink_status(path, status_error);
    if (status_error)
      continue;
    if (fs::is_directory(own)) {
      removeFiles(path);
      continue;
    }
    if (fs::is_symlink(own) && fs::is_directory(fs::status(path, status_error)))
      continue;
    const std::string& text = path.native();
    if (text.size() >= suffix_.size() &&
        text.compare(text.size() - suffix_.size(), suffix_.size(), suffix_) == 0) {
      boost::system::error_code ignored;
      fs::remove(path, ignored);
    }
  }
}

}  // namespace updater::tasks
