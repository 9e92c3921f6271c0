/*
 * Keeps the workflow's shared data under one recursive mutex and tells listeners of changes while
 * still holding it, so a method can call another that locks again. The file list is an immutable
 * shared object; what changes per file sits beside it in work_ and patchFrom_, which use the same
 * positions and are replaced together with it. Flag changes go through setWork, which adjusts
 * needNothing_, and checkAllDownloaded then copies that count to processed_ and progress_. Setting
 * flags alone therefore does not move the progress.
 */
#include "updater/state/update_state.h"

#include <utility>

#include "app/core/folders.h"
#include "diagnostics/log_record.h"

namespace updater::states {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Whether a record with these work flags counts as processed.
bool NeedsNothing(uint8_t work) {
  // Done outweighs the other bits: 3 (done, needs download) and 0 count as processed, 2 does not.
  return (work & FileListSnapshot::kDone) != 0 ||
         (work & (FileListSnapshot::kNeedsDownload | FileListSnapshot::kNeedsRemove)) == 0;
}

}  // namespace

void UpdateState::addServers(const std::vector<std::string>& urls) {
  Lock lock(stateLock);
  for (const std::string& url : urls)
    servers_[url] = kNotMeasured;
}

std::map<std::string, int64_t> UpdateState::getServers() {
  Lock lock(stateLock);
  return servers_;
}

void UpdateState::setServerSpeed(const std::string& url, int64_t milliseconds) {
  Lock lock(stateLock);
  servers_[url] = milliseconds;
}

void UpdateState::setSelectedServer(const std::string& url) {
  Lock lock(stateLock);
  selected_server_ = url;
  // The choice is stored first, so a listener that asks for the selected server gets the new one.
  notify(UpdateStateEvents::ServerSelected);
}

std::string UpdateState::getSelectedServer() {
  Lock lock(stateLock);
  return selected_server_;
}

void UpdateState::setUpdateList(const UpdateList& list) {
  std::vector<uint8_t> work;
  work.reserve(list.files.size());
  for (const UpdateFileRecord& record : list.files) {
    work.push_back(
        static_cast<uint8_t>((record.done ? FileListSnapshot::kDone : 0) |
                             (record.needsDownload ? FileListSnapshot::kNeedsDownload : 0) |
                             (record.needsRemove ? FileListSnapshot::kNeedsRemove : 0)));
  }
  // The packing and the sort by name run before replaceList takes the lock, so a long list does
  // not hold up other threads here.
  replaceList(list.updateRequired, std::make_shared<const PackedFileList>(list.files),
              std::move(work));
}

void UpdateState::setPackedUpdateList(const PackedUpdateList& list) {
  replaceList(list.updateRequired, list.files,
              std::vector<uint8_t>(list.files->size(), FileListSnapshot::kNeedsDownload));
}

void UpdateState::replaceList(bool updateRequired,
                              std::shared_ptr<const PackedFileList> files,
                              std::vector<uint8_t> work) {
  Lock lock(stateLock);
  update_required_ = updateRequired;
  files_ = std::move(files);
  work_ = std::move(work);
  // The keys are positions in the old list and would point at other files in the new one.
  patchFrom_.clear();
  needNothing_ = 0;
  for (const uint8_t flags : work_) {
    if (NeedsNothing(flags))
      ++needNothing_;
  }
  // Files that already need nothing are counted in needNothing_ but not yet published: with 1 of 4
  // done, progress starts at 0 and becomes 25 at the next checkAllDownloaded.
  processed_ = 0;
  progress_ = getProgress();
  notify(UpdateStateEvents::ProgressChanged);
  notify(UpdateStateEvents::UpdateListReady);
  if (files_->empty())
    notify(UpdateStateEvents::AllDone);
}

UpdateList UpdateState::getUpdateList() {
  Lock lock(stateLock);
  UpdateList list;
  list.updateRequired = update_required_;
  list.files.reserve(files_->size());
  for (size_t i = 0; i < files_->size(); ++i) {
    UpdateFileRecord record = files_->record(i);
    record.done = (work_[i] & FileListSnapshot::kDone) != 0;
    record.needsDownload = (work_[i] & FileListSnapshot::kNeedsDownload) != 0;
    record.needsRemove = (work_[i] & FileListSnapshot::kNeedsRemove) != 0;
    list.files.push_back(std::move(record));
  }
  return list;
}

FileListSnapshot UpdateState::getFileListSnapshot() {
  Lock lock(stateLock);
  // The list is shared and the flags are copied, so later changes do not show in the snapshot.
  return FileListSnapshot{files_, work_, patchFrom_};
}

void UpdateState::setFileFlags(const std::string& filename,
                               bool needsDownload,
                               bool needsRemove,
                               const std::string& patchFromMd5) {
  Lock lock(stateLock);
  const size_t index = files_->find(filename);
  if (index != PackedFileList::kNotFound)
    setFileFlagsAt(*files_, index, needsDownload, needsRemove, patchFromMd5);
}

void UpdateState::setFileFlagsAt(const PackedFileList& files,
                                 size_t index,
                                 bool needsDownload,
                                 bool needsRemove,
                                 const std::string& patchFromMd5) {
  Lock lock(stateLock);
  // Comparing addresses is enough because the caller keeps its list alive, so a new list cannot
  // have the same address. After a replacement the position means nothing here and the name
  // decides; setFileFlags comes back with the current list, so the two calls do not go round
  // again.
  if (&files != files_.get()) {
    setFileFlags(std::string(files[index].filename), needsDownload, needsRemove, patchFromMd5);
    return;
  }
  // A digest left from an earlier check is erased when the file no longer needs a download or no
  // patch applies.
  if (needsDownload && !patchFromMd5.empty())
    patchFrom_[index] = patchFromMd5;
  else
    patchFrom_.erase(index);
  // The done bit is carried over: a done file set to need a download goes from 1 to 3 and still
  // counts as processed.
  setWork(index, static_cast<uint8_t>((work_[index] & FileListSnapshot::kDone) |
                                      (needsDownload ? FileListSnapshot::kNeedsDownload : 0) |
                                      (needsRemove ? FileListSnapshot::kNeedsRemove : 0)));
}

void UpdateState::checkFileFlags() {
  Lock lock(stateLock);
  for (const uint8_t work : work_) {
    // Looks at the two need bits alone, and returns at the first match so that one call emits one
    // event.
    if (work & (FileListSnapshot::kNeedsDownload | FileListSnapshot::kNeedsRemove)) {
      notify(UpdateStateEvents::FilesNeedWork);
      return;
    }
  }
  notify(UpdateStateEvents::AllDone);
}

void UpdateState::markFileDone(const std::string& filename, bool written) {
  Lock lock(stateLock);
  // A name that is not in the list changes no flags, but the steps after this block still run.
  const size_t index = files_->find(filename);
  if (index != PackedFileList::kNotFound) {
    setWork(index, static_cast<uint8_t>(work_[index] | FileListSnapshot::kDone));
    notify(UpdateStateEvents::ProgressChanged);
  }
  if (written)
    notify(UpdateStateEvents::FileWritten);
  checkAllDownloaded();
}

void UpdateState::checkAllDownloaded() {
  Lock lock(stateLock);
  processed_ = needNothing_;
  progress_ = getProgress();
  if (processed_ == files_->size())
    notify(UpdateStateEvents::AllDone);
}

void UpdateState::setWork(size_t index, uint8_t work) {
  // The record's old state leaves the count before its new one enters, so marking a file done
  // twice does not count it twice. The caller holds the lock.
  if (NeedsNothing(work_[index]))
    --needNothing_;
  work_[index] = work;
  if (NeedsNothing(work))
    ++needNothing_;
}

uint32_t UpdateState::getProgress() {
  Lock lock(stateLock);
  if (files_->empty())
    return 100;
  // The division rounds down, so 2 of 3 gives 66 and 100 is reached only when every file is
  // processed. The empty list has returned above, before it could divide by zero.
  return processed_ * 100u / static_cast<uint32_t>(files_->size());
}

void UpdateState::setWaitingForInstallFolder(bool waiting) {
  Lock lock(stateLock);
  if (waiting == waiting_for_install_folder_)
    return;
  waiting_for_install_folder_ = waiting;
  notify(waiting ? UpdateStateEvents::InstallFolderBusy : UpdateStateEvents::InstallFolderFree);
}

void UpdateState::setSelectedFolder(const std::string& key) {
  Lock lock(stateLock);
  selected_folder_ = key;
}

boost::filesystem::path UpdateState::getSelectedPath() {
  Lock lock(stateLock);
  // A look-up with find adds no entry for an unknown key, which operator[] would do; such a key
  // leads to the program folder.
  const auto found = folders_.find(selected_folder_);
  if (found == folders_.end()) {
    LOG_ERROR("updater::states::UpdateState::getSelectedPath") << "no path selected!";
    return GetProgramFolder();
  }
  return found->second.path;
}

void UpdateState::setFolderChoice(const std::string& key, const FolderChoice& choice) {
  Lock lock(stateLock);
  folders_[key] = choice;
}

std::vector<std::string> UpdateState::getUsableFolders() {
  Lock lock(stateLock);
  std::vector<std::string> keys;
  // The map is ordered by key, so walking it backwards gives the descending order.
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
    if (it->second.writable && it->second.readable)
      keys.push_back(it->first);
  }
  return keys;
}

std::pair<bool, std::string> UpdateState::selectBestFolder() {
  Lock lock(stateLock);
  const FolderChoice* best = nullptr;
  std::string best_key;
  for (const auto& [key, choice] : folders_) {
    if (!choice.hasLib)
      continue;
    // Only a strictly higher priority replaces the best so far: for a with 1, b with 5 and c with
    // 5, the result is b.
    if (!best || choice.priority > best->priority) {
      best = &choice;
      best_key = key;
    }
  }
  return {best != nullptr, best_key};
}

}  // namespace updater::states
