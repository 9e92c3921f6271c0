#ifndef UPDATER_TASKS_UPDATE_SCREEN_REACTION_H_
#define UPDATER_TASKS_UPDATE_SCREEN_REACTION_H_

#include <cstdint>
#include <optional>
#include <string>

#include "updater/state/update_state_events.h"
#include "updater/tasks/updater_window_interface.h"

namespace updater::tasks {

// Names of events recorded on a worker for the thread that shows the screen, each a flag that may
// be set any number of times and is taken once. Any thread; implementations guard the flags with a
// leaf lock of their own.
class EventMarks {
 public:
  virtual void markEvent(const std::string& name) = 0;
  // True when `name` was marked since it was last taken; clears the mark.
  virtual bool takeEvent(const std::string& name) = 0;

 protected:
  ~EventMarks() = default;
};

// The update screen's part of the workflow, in one place for the window's update screen and for
// the run without a window: which update-state event queues which task, and what each frame
// shows.
//
// Threads: onEvent on the notifying thread (a pool worker) with the update state's lock held; step
// on the thread that shows the screen (the GUI thread). Neither takes the GUI or window lock.
class UpdateScreenReaction {
 public:
  static constexpr char kProgressEvent[] = "progress";
  static constexpr char kUpdateListEvent[] = "update_list";
  static constexpr char kAllDownloadedEvent[] = "all_downloaded";
  static constexpr char kFolderBusyEvent[] = "folder_busy";
  static constexpr char kFolderFreeEvent[] = "folder_free";

  // Both outlive this object.
  UpdateScreenReaction(UpdaterWindowInterface* window, EventMarks* marks);

  // ServerSelected queues the version check (StartUpdateTask); UpdateListReady marks
  // "update_list" and queues the file check; ProgressChanged marks "progress"; FilesNeedWork
  // queues the downloads and removals; AllDone marks "all_downloaded"; InstallFolderBusy and
  // InstallFolderFree mark "folder_busy" and "folder_free".
  void onEvent(states::UpdateStateEvents event);

  // What changed since the last step; several marks of one name between two steps count once.
  struct Frame {
    // Another run holds the install folder: "Another launcher is updating Corvanta...".
    bool folderBusy = false;
    // That run has let it go: "Checking updates..." again. After folderBusy when both are set.
    bool folderFree = false;
    std::optional<uint32_t> progress;  // a percentage to show now
    bool listReady = false;            // the file list arrived: "Downloading updates..."
    bool allDone = false;              // every file is in place: "Everything is ready"
    bool changed() const { return folderBusy || folderFree || progress || listReady || allDone; }
  };
  // Takes the marks in the order the screen shows them (the folder's wait, progress, file list,
  // all done): a wait that began and ended between two steps is still reported. After
  // all done it also queues one ExitTask that starts the player and closes the window. From the
  // first "progress" on, a percentage that differs from the one shown last is shown, marked or
  // not: the state settles a file's share after its ProgressChanged. Waits for no lock of the
  // update state: the GUI thread calls it with the GUI lock held, and a worker may hold the state's
  // lock for a long delivery. The thread that shows the screen only.
  Frame step();

 private:
  UpdaterWindowInterface* window_;
  EventMarks* marks_;
  std::optional<uint32_t> shownProgress_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_UPDATE_SCREEN_REACTION_H_
