#include "updater/tasks/remove_leftover_downloads_task.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "diagnostics/log_record.h"
#include "platform/file_lock.h"
#include "updater/tasks/download_folder_record.h"
#include "platform/path_text.h"
#include "updater/tasks/partial_download.h"

namespace updater::tasks {

namespace fs = boost::filesystem;

namespace {

// True when the file stays.
bool RemoveLeftover(const fs::path& path) {
  std::string error;
  switch (platform::RemoveUnlockedFile(path, &error)) {
    case platform::LeftoverRemoval::kRemoved:
      LOG_INFO("RemoveLeftoverDownloads") << "removed " << platform::PathText(path);
      return false;
    case platform::LeftoverRemoval::kInUse:
      LOG_INFO("RemoveLeftoverDownloads")
          << "kept " << platform::PathText(path) << ": another run writes it";
      return true;
    case platform::LeftoverRemoval::kNotARegularFile:
      return false;
    case platform::LeftoverRemoval::kFailed:
      LOG_WARNING("RemoveLeftoverDownloads")
          << "cannot remove " << platform::PathText(path) << ": " << error;
      return true;
  }
  return true;
}

}  // namespace

void WantedFiles::insert(const fs::path& path) {
  std::vector<fs::path>& named = byName_[path.filename().native()];
  if (std::find(named.begin(), named.end(), path) == named.end())
    named.push_back(path);
}

bool WantedFiles::contains(const fs::path& path) const {
  // Equal paths have equal names.
  const auto named = byName_.find(path.filename().native());
  return named != byName_.end() &&
         std::find(named->second.begin(), named->second.end(), path) != named->second.end();
}

LeftoverSweep RemoveLeftoverDownloads(const fs::path& folder,
                                      bool recursive,
                                      const WantedFiles& wanted) {
  // Gathered first and removed after the walk: the recursive walk looks at an entry again when it
  // steps past it, and ends when the entry has gone meanwhile.
  std::vector<fs::path> found;
  LeftoverSweep sweep;
  const auto take = [&found, &wanted, &sweep](const fs::path& path) {
    // A name without UTF-8 form is none of ours: download names are made from UTF-8 text.
    std::string name;
    if (!platform::PathToUtf8(path.filename(), &name) || !IsDownloadFileName(name))
      return;
    if (wanted.contains(path))
      sweep.wantedFound.push_back(path);
    else
      found.push_back(path);
  };
  boost::system::error_code error;
  // A folder that is missing or cannot be listed holds nothing of ours to remove; an unreadable
  // subfolder is passed over. Links to folders are not followed.
  if (recursive) {
    // The standard library's walk takes each entry's type from the folder's listing where the
    // system gives it there (Linux's d_type, Windows' find data); Boost's reads the status of every
    // entry to know whether to descend, a system call for each installed file.
    namespace stdfs = std::filesystem;
    std::error_code walk_error;
    for (stdfs::recursive_directory_iterator
             entry(stdfs::path(folder.native()), stdfs::directory_options::skip_permission_denied,
                   walk_error),
         end;
         !walk_error && entry != end; entry.increment(walk_error)) {
      take(fs::path(entry->path().native()));
    }
  } else {
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
      take(entry->path());
    }
  }
  for (const fs::path& path : found)
    sweep.othersStay = RemoveLeftover(path) || sweep.othersStay;
  return sweep;
}

RemoveLeftoverDownloadsTask::RemoveLeftoverDownloadsTask(UpdaterApi* api, fs::path installFolder)
    : UpdaterApiChild(api), installFolder_(std::move(installFolder)) {}

bool RemoveLeftoverDownloadsTask::process() {
  const states::FileListSnapshot list = api()->updateState().getFileListSnapshot();
  // The partial files of this run's downloads, by their path in the install folder and, behind a
  // folder link, by their real path too, as the sweep of a stored folder finds them.
  WantedFiles wanted;
  // Folders that downloads reach through a link, by their path in the install folder, with their
  // real folders.
  std::map<fs::path, fs::path> linked;
  // The folders of the list's files as listed, looked at once each.
  std::unordered_set<std::string> seen;
  const states::PackedFileList& files = *list.files;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!list.needsDownload(i))
      continue;
    const states::PackedFileEntry record = files[i];
    const std::string filename(record.filename);
    // The file's own partial file, and those of the objects it may be made from.
    std::vector<std::string> partials = {PartialFileName(std::string(record.md5), filename)};
    if (record.delta) {
      if (record.delta->compressed)
        partials.push_back(ObjectPartialFileName(record.delta->compressed->sha256, filename));
      for (const states::DeltaPatch& patch : record.delta->patches)
        partials.push_back(ObjectPartialFileName(patch.object.sha256, filename));
    }
    const fs::path target = installFolder_ / fs::path(filename);
    for (const std::string& partial : partials)
      wanted.insert(target.parent_path() / partial);
    const fs::path folder = fs::path(filename).parent_path();
    if (!folder.empty() && seen.insert(folder.string()).second &&
        ReachedThroughLink(installFolder_, folder)) {
      boost::system::error_code error;
      linked[folder] = fs::canonical(installFolder_ / folder, error);
    }
    const auto link = linked.empty() ? linked.end() : linked.find(folder);
    if (link != linked.end() && !link->second.empty()) {
      for (const std::string& partial : partials)
        wanted.insert(link->second / partial);
    }
  }
  const auto names = [](const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    // Each was taken for a download name, so it has a UTF-8 form.
    for (const fs::path& path : paths) {
      std::string name;
      platform::PathToUtf8(path.filename(), &name);
      names.push_back(std::move(name));
    }
    return names;
  };
  DownloadFolderRecord& record = api()->downloadFolders();
  RemoveLeftoverDownloads(installFolder_, true, wanted);
  std::set<fs::path> sweptReal;
  for (const auto& [folder, real] : linked) {
    const LeftoverSweep sweep = RemoveLeftoverDownloads(installFolder_ / folder, false, wanted);
    if (!real.empty() && sweptReal.insert(real).second)
      record.swept(installFolder_, real, names(sweep.wantedFound), sweep.othersStay);
  }
  for (const fs::path& real : record.folders(installFolder_)) {
    if (!sweptReal.insert(real).second)
      continue;
    const LeftoverSweep sweep = RemoveLeftoverDownloads(real, false, wanted);
    record.swept(installFolder_, real, names(sweep.wantedFound), sweep.othersStay);
  }
  return true;
}

}  // namespace updater::tasks
