#include "updater/tasks/remove_leftover_downloads_task.h"

#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "diagnostics/log_record.h"
#include "platform/file_lock.h"
#include "updater/tasks/temporary_file.h"

namespace updater::tasks {

namespace fs = boost::filesystem;

namespace {

void RemoveLeftover(const fs::path& path) {
  std::string error;
  switch (platform::RemoveUnlockedFile(path, &error)) {
    case platform::LeftoverRemoval::kRemoved:
      LOG_INFO("RemoveLeftoverDownloads") << "removed " << path.string();
      break;
    case platform::LeftoverRemoval::kInUse:
      LOG_INFO("RemoveLeftoverDownloads") << "kept " << path.string() << ": another run writes it";
      break;
    case platform::LeftoverRemoval::kNotARegularFile:
      break;
    case platform::LeftoverRemoval::kFailed:
      LOG_WARNING("RemoveLeftoverDownloads") << "cannot remove " << path.string() << ": " << error;
      break;
  }
}

}  // namespace

void RemoveLeftoverDownloads(const fs::path& folder, bool recursive) {
  // Gathered first and removed after the walk: the recursive walk looks at an entry again when it
  // steps past it, and ends when the entry has gone meanwhile.
  std::vector<fs::path> found;
  const auto take = [&found](const fs::path& path) {
    if (IsTemporaryFileName(path.filename().string()))
      found.push_back(path);
  };
  boost::system::error_code error;
  // A folder that is missing or cannot be listed holds nothing of ours to remove; an unreadable
  // subfolder is passed over.
  if (recursive) {
    for (fs::recursive_directory_iterator
             entry(folder, fs::directory_options::skip_permission_denied, error),
         end;
         !error && entry != end; entry.increment(error)) {
      take(entry->path());
    }
  } else {
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      take(entry->path());
    }
  }
  for (const fs::path& path : found)
    RemoveLeftover(path);
}

bool ReachedThroughLink(const fs::path& installFolder, const fs::path& relativeFolder) {
  fs::path path = installFolder;
  for (const fs::path& part : relativeFolder) {
    path /= part;
    boost::system::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error)))
      return true;
  }
  return false;
}

RemoveLeftoverDownloadsTask::RemoveLeftoverDownloadsTask(fs::path installFolder)
    : installFolder_(std::move(installFolder)) {}

bool RemoveLeftoverDownloadsTask::process() {
  RemoveLeftoverDownloads(installFolder_, true);
  return true;
}

}  // namespace updater::tasks
