#ifndef UPDATER_STATE_UPDATE_STATE_H_
#define UPDATER_STATE_UPDATE_STATE_H_

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "updater/state/folder_choice.h"
#include "updater/state/observable_state.h"
#include "updater/state/update_file_record.h"
#include "updater/state/update_list.h"
#include "updater/state/update_state_events.h"

namespace updater::states {

// What the update workflow has learnt: servers and their timings, the chosen server, the file list
// with its per-file flags, progress and the install folders. Any thread: every operation holds
// stateLock for its whole duration, including the events it emits, and returns copies.
class UpdateState : public ObservableState<UpdateStateEvents> {
 public:
  // A server's time before it was measured.
  static constexpr int64_t kNotMeasured = 9999;

  // Inserts each URL, or resets its time, to kNotMeasured. No event.
  void addServers(const std::vector<std::string>& urls);
  std::map<std::string, int64_t> getServers();
  // No event.
  void setServerSpeed(const std::string& url, int64_t milliseconds);
  // Emits ServerSelected.
  void setSelectedServer(const std::string& url);
  std::string getSelectedServer();

  // Replaces the file list and resets progress; emits ProgressChanged, UpdateListReady and, for an
  // empty list, AllDone.
  void setUpdateList(const UpdateList& list);
  UpdateList getUpdateList();
  // Sets the two work flags of the first record named `filename`; no event.
  void setFileFlags(const std::string& filename, bool needsDownload, bool needsRemove);
  // Emits FilesNeedWork when any record needs a download or removal, else AllDone.
  void checkFileFlags();
  // Marks the record done (ProgressChanged), emits FileWritten when `written`, then
  // checkAllDownloaded.
  void markFileDone(const std::string& filename, bool written);
  // Counts the records that need nothing more; emits AllDone when that is all of them.
  void checkAllDownloaded();
  // 0 to 100; 100 for an empty list.
  uint32_t getProgress();

  // No event.
  void setSelectedFolder(const std::string& key);
  // The chosen folder's path, or the program folder (with an error record) when none is chosen.
  std::string getSelectedPath();
  // No event.
  void setFolderChoice(const std::string& key, const FolderChoice& choice);
  // Keys of the writable and readable folders, in descending key order.
  std::vector<std::string> getUsableFolders();
  // Among folders with a "lib" subfolder, the one of highest priority (the lowest key on ties);
  // false when none has one.
  std::pair<bool, std::string> selectBestFolder();

 private:
  UpdateFileRecord* findFile(const std::string& filename);

  std::map<std::string, int64_t> servers_;
  std::string selected_server_;
  bool update_required_ = false;
  std::vector<UpdateFileRecord> files_;
  // Name to the position of its first record in files_; rebuilt with the list.
  std::unordered_map<std::string, size_t> file_index_;
  uint32_t processed_ = 0;
  std::string selected_folder_;
  std::map<std::string, FolderChoice> folders_;
};

}  // namespace updater::states

#endif  // UPDATER_STATE_UPDATE_STATE_H_
