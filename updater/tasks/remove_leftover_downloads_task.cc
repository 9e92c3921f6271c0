#include "updater/tasks/remove_leftover_downloads_task.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "diagnostics/log_record.h"
#include "platform/file_lock.h"
#include "platform/path_text.h"
#include "updater/tasks/partial_download.h"

namespace updater::tasks {

namespace fs = boost::filesystem;

namespace {

void RemoveLeftover(const fs::path& path) {
  std::string error;
  switch (platform::RemoveUnlockedFile(path, &error)) {
    case platform::LeftoverRemoval::kRemoved:
      LOG_INFO("RemoveLeftoverDownloads") << "removed " << platform::PathText(path);
      break;
    case platform::LeftoverRemoval::kInUse:
      LOG_INFO("RemoveLeftoverDownloads")
          << "kept " << platform::PathText(path) << ": another run writes it";
      break;
    case platform::LeftoverRemoval::kNotARegularFile:
      break;
    case platform::LeftoverRemoval::kFailed:
      LOG_WARNING("RemoveLeftoverDownloads")
          << "cannot remove " << platform::PathText(path) << ": " << error;
      break;
  }
}

}  // namespace

void RemoveLeftoverDownloads(const fs::path& folder,
                             bool recursive,
                             const std::set<fs::path>& wanted) {
  // Gathered first and removed after the walk: the recursive walk looks at an entry again when it
  // steps past it, and ends when the entry has gone meanwhile.
  std::vector<fs::path> found;
  const auto take = [&found, &wanted](const fs::path& path) {
    // A name without UTF-8 form is none of ours: download names are made from UTF-8 text.
    std::string name;
    if (platform::PathToUtf8(path.filename(), &name) && IsDownloadFileName(name) &&
        !wanted.count(path))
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

RemoveLeftoverDownloadsTask::RemoveLeftoverDownloadsTask(UpdaterApi* api, fs::path installFolder)
    : UpdaterApiChild(api), installFolder_(std::move(installFolder)) {}

bool RemoveLeftoverDownloadsTask::process() {
  const states::FileListSnapshot list = api()->updateState().getFileListSnapshot();
  std::set<fs::path> wanted;
  // Folders that downloads reach through a link, by their path in the install folder.
  std::set<fs::path> linked;
  std::set<fs::path> seen;
  const states::PackedFileList& files = *list.files;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!list.needsDownload(i))
      continue;
    const states::PackedFileEntry record = files[i];
    const fs::path target = installFolder_ / fs::path(std::string(record.filename));
    wanted.insert(target.parent_path() /
                  PartialFileName(std::string(record.md5), std::string(record.filename)));
    const fs::path folder = fs::path(std::string(record.filename)).parent_path();
    if (!folder.empty() && seen.insert(folder).second && ReachedThroughLink(installFolder_, folder))
      linked.insert(folder);
  }
  RemoveLeftoverDownloads(installFolder_, true, wanted);
  for (const fs::path& folder : linked)
    RemoveLeftoverDownloads(installFolder_ / folder, false, wanted);
  return true;
}

}  // namespace updater::tasks
