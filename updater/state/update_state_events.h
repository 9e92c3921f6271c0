#ifndef UPDATER_STATE_UPDATE_STATE_EVENTS_H_
#define UPDATER_STATE_UPDATE_STATE_EVENTS_H_

namespace updater::states {

// Events of UpdateState; the comment names the operations that emit each.
enum class UpdateStateEvents : int {
  ServerSelected = 0,     // setSelectedServer
  UpdateListReady = 1,    // setUpdateList
  ProgressChanged = 2,    // setUpdateList, markFileDone
  FilesNeedWork = 3,      // checkFileFlags
  FileWritten = 4,        // markFileDone with written = true
  AllDone = 5,            // setUpdateList (empty list), checkFileFlags, checkAllDownloaded
  InstallFolderBusy = 6,  // setWaitingForInstallFolder(true): another run holds the folder
  InstallFolderFree = 7,  // setWaitingForInstallFolder(false) after a wait
};

}  // namespace updater::states

#endif  // UPDATER_STATE_UPDATE_STATE_EVENTS_H_
