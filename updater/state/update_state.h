#ifndef UPDATER_STATE_UPDATE_STATE_H_
#define UPDATER_STATE_UPDATE_STATE_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "updater/state/folder_choice.h"
#include "updater/state/observable_state.h"
#include "updater/state/packed_file_list.h"
#include "updater/state/update_file_record.h"
#include "updater/state/update_list.h"
#include "updater/state/update_state_events.h"

namespace updater::states {

// The file list as it stood at one moment, to be walked without the state's lock: the service
// fields, shared and never changed, and a copy of each file's work flags.
struct FileListSnapshot {
  std::shared_ptr<const PackedFileList> files;
  // One per file, in list order: FileWork bits.
  std::vector<uint8_t> work;

  // What the file check found of the installed files that a listed patch applies to: their MD5,
  // by position in the list. Only those files are here.
  std::map<size_t, std::string> patchFrom;

  enum FileWork : uint8_t { kDone = 1, kNeedsDownload = 2, kNeedsRemove = 4 };
  bool done(size_t index) const { return (work[index] & kDone) != 0; }
  bool needsDownload(size_t index) const { return (work[index] & kNeedsDownload) != 0; }
  bool needsRemove(size_t index) const { return (work[index] & kNeedsRemove) != 0; }
  // The installed file's MD5 when a listed patch applies to it, else empty.
  std::string patchFromMd5(size_t index) const {
    const auto found = patchFrom.find(index);
    return found != patchFrom.end() ? found->second : std::string();
  }
};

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
  // setUpdateList for a list as the service client reads it: every file needs a download until
  // checked.
  void setPackedUpdateList(const PackedUpdateList& list);
  // A copy of every record; for a long list getFileListSnapshot costs far less.
  UpdateList getUpdateList();
  FileListSnapshot getFileListSnapshot();
  // Sets the two work flags of the first record named `filename`, and what the check found of its
  // installed file: `patchFromMd5`, its MD5 when one of the record's patches applies to it (kept
  // only while it needs downloading), else empty. No event.
  void setFileFlags(const std::string& filename,
                    bool needsDownload,
                    bool needsRemove,
                    const std::string& patchFromMd5 = std::string());
  // The same for the file at `index` of `files`, a list that the caller keeps alive (a snapshot's):
  // without a look-up by name while it is still the state's list, by its name once replaced.
  void setFileFlagsAt(const PackedFileList& files,
                      size_t index,
                      bool needsDownload,
                      bool needsRemove,
                      const std::string& patchFromMd5 = std::string());
  // Emits FilesNeedWork when any record needs a download or removal, else AllDone.
  void checkFileFlags();
  // Marks the record done (ProgressChanged), emits FileWritten when `written`, then
  // checkAllDownloaded.
  void markFileDone(const std::string& filename, bool written);
  // Publishes the count of records that need nothing more as the progress; emits AllDone when that
  // is all of them. Constant time: the count is kept up to date as flags change.
  void checkAllDownloaded();
  // 0 to 100; 100 for an empty list.
  uint32_t getProgress();
  // getProgress as the last operation on the state left it, read without the state's lock: for
  // the GUI thread, which must not wait for a worker's long event delivery. Any thread.
  uint32_t progressWithoutWaiting() const { return progress_.load(); }

  // Whether the run waits for another run of the launcher to finish with the install folder:
  // emits InstallFolderBusy when the wait begins and InstallFolderFree when it ends, nothing when
  // the value stays.
  void setWaitingForInstallFolder(bool waiting);

  // No event.
  void setSelectedFolder(const std::string& key);
  // The chosen folder's path, or the program folder (with an error record) when none is chosen.
  boost::filesystem::path getSelectedPath();
  // No event.
  void setFolderChoice(const std::string& key, const FolderChoice& choice);
  // Keys of the writable and readable folders, in descending key order.
  std::vector<std::string> getUsableFolders();
  // Among folders with a "lib" subfolder, the one of highest priority (the lowest key on ties);
  // false when none has one.
  std::pair<bool, std::string> selectBestFolder();

 private:
  // setUpdateList's work: the list, never null, and the work flags of each of its files.
  void replaceList(bool updateRequired,
                   std::shared_ptr<const PackedFileList> files,
                   std::vector<uint8_t> work);
  // Sets the work flags of one record, keeping the count of records that need nothing more.
  void setWork(size_t index, uint8_t work);

  std::map<std::string, int64_t> servers_;
  std::string selected_server_;
  bool update_required_ = false;
  // Never null. Replaced whole by setUpdateList; readers holding the old list keep it.
  std::shared_ptr<const PackedFileList> files_ = std::make_shared<const PackedFileList>();
  // FileListSnapshot::FileWork bits of each record of files_.
  std::vector<uint8_t> work_;
  // FileListSnapshot::patchFrom of files_.
  std::map<size_t, std::string> patchFrom_;
  // Records that are done or need neither download nor removal, now.
  uint32_t needNothing_ = 0;
  // needNothing_ as checkAllDownloaded last published it: the progress.
  uint32_t processed_ = 0;
  // getProgress's value, kept up to date with processed_ and the list.
  std::atomic<uint32_t> progress_{100};
  std::string selected_folder_;
  std::map<std::string, FolderChoice> folders_;
  bool waiting_for_install_folder_ = false;
};

}  // namespace updater::states

#endif  // UPDATER_STATE_UPDATE_STATE_H_
