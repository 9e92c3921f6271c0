#include "updater/state/update_state.h"

#include "app/core/folders.h"
#include "diagnostics/log_record.h"

namespace updater::states {

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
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
  notify(UpdateStateEvents::ServerSelected);
}

std::string UpdateState::getSelectedServer() {
  Lock lock(stateLock);
  return selected_server_;
}

void UpdateState::setUpdateList(const UpdateList& list) {
  Lock lock(stateLock);
  update_required_ = list.updateRequired;
  files_ = list.files;
  // The first record of each name, as the linear search found it: lookups by name stay cheap for
  // lists of many thousand files.
  file_index_.clear();
  for (size_t i = 0; i < files_.size(); ++i)
    file_index_.emplace(files_[i].filename, i);
  processed_ = 0;
  notify(UpdateStateEvents::ProgressChanged);
  notify(UpdateStateEvents::UpdateListReady);
  if (files_.empty())
    notify(UpdateStateEvents::AllDone);
}

UpdateList UpdateState::getUpdateList() {
  Lock lock(stateLock);
  return UpdateList{update_required_, files_};
}

void UpdateState::setFileFlags(const std::string& filename, bool needsDownload, bool needsRemove) {
  Lock lock(stateLock);
  if (UpdateFileRecord* record = findFile(filename)) {
    record->needsDownload = needsDownload;
    record->needsRemove = needsRemove;
  }
}

void UpdateState::checkFileFlags() {
  Lock lock(stateLock);
  for (const UpdateFileRecord& record : files_) {
    if (record.needsDownload || record.needsRemove) {
      notify(UpdateStateEvents::FilesNeedWork);
      return;
    }
  }
  notify(UpdateStateEvents::AllDone);
}

void UpdateState::markFileDone(const std::string& filename, bool written) {
  Lock lock(stateLock);
  if (UpdateFileRecord* record = findFile(filename)) {
    record->done = true;
    notify(UpdateStateEvents::ProgressChanged);
  }
  if (written)
    notify(UpdateStateEvents::FileWritten);
  checkAllDownloaded();
}

void UpdateState::checkAllDownloaded() {
  Lock lock(stateLock);
  uint32_t processed = 0;
  for (const UpdateFileRecord& record : files_) {
    if (record.done || (!record.needsDownload && !record.needsRemove))
      ++processed;
  }
  processed_ = processed;
  if (processed_ == files_.size())
    notify(UpdateStateEvents::AllDone);
}

uint32_t UpdateState::getProgress() {
  Lock lock(stateLock);
  if (files_.empty())
    return 100;
  return processed_ * 100u / static_cast<uint32_t>(files_.size());
}

void UpdateState::setSelectedFolder(const std::string& key) {
  Lock lock(stateLock);
  selected_folder_ = key;
}

std::string UpdateState::getSelectedPath() {
  Lock lock(stateLock);
  const auto found = folders_.find(selected_folder_);
  if (found == folders_.end()) {
    LOG_ERROR("updater::states::UpdateState::getSelectedPath") << "no path selected!";
    return GetProgramFolder().string();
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
    if (!best || choice.priority > best->priority) {
      best = &choice;
      best_key = key;
    }
  }
  return {best != nullptr, best_key};
}

UpdateFileRecord* UpdateState::findFile(const std::string& filename) {
  const auto found = file_index_.find(filename);
  return found == file_index_.end() ? nullptr : &files_[found->second];
}

}  // namespace updater::states
