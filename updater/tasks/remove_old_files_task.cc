/*
 * Walks a folder tree depth first and deletes the files whose path ends in the suffix. Each folder
 * is listed by its own call of removeFiles, which calls itself for real subfolders, so trouble in
 * one folder ends only that folder's walk. The task succeeds whatever was or was not deleted.
 */
#include "updater/tasks/remove_old_files_task.h"

#include <string>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "diagnostics/log_record.h"
#include "platform/path_text.h"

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
  // A missing folder is nothing to report, so it returns here, before the listing below would log
  // an error.
  if (error || folder_status.type() == fs::file_not_found)
    return;

  fs::directory_iterator entry(folder, error);
  if (error) {
    std::string text;
    if (platform::PathToUtf8(folder, &text))
      LOG_ERROR("RemoveOldFilesTask::removeFiles") << "no access rights? " << text;
    else
      LOG_ERROR("RemoveOldFilesTask::removeFiles") << "no access rights? bad codepage!";
    return;
  }
  // Compared in the system's own characters (UTF-16 on Windows), the suffix widened character by
  // character: exact and case-sensitive.
  const fs::path::string_type suffix(suffix_.begin(), suffix_.end());
  for (; entry != fs::directory_iterator(); entry.increment(error)) {
    if (error)
      break;
    const fs::path& path = entry->path();
    boost::system::error_code status_error;
    // The entry's own status, links not followed: a link to a folder shows as a link here and so
    // is not entered.
    const fs::file_status own = fs::symlink_status(path, status_error);
    if (status_error)
      continue;
    if (fs::is_directory(own)) {
      removeFiles(path);
      continue;
    }
    // This status does follow the link. A link to a file goes on to the suffix test, and
    // fs::remove then deletes the link, not its target.
    if (fs::is_symlink(own) && fs::is_directory(fs::status(path, status_error)))
      continue;
    const fs::path::string_type& text = path.native();
    // The length test comes first because the subtraction is unsigned and would wrap for a shorter
    // path. With ".remove" (7 characters), "x/a.remove" (10) is compared from position 3.
    if (text.size() >= suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
      boost::system::error_code ignored;
      fs::remove(path, ignored);
    }
  }
}

}  // namespace updater::tasks
