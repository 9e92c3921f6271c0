#include "updater/tasks/update_screen_reaction.h"

#include <memory>

#include "updater/tasks/exit_task.h"
#include "updater/tasks/start_update_task.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

UpdateScreenReaction::UpdateScreenReaction(UpdaterWindowInterface* window, EventMarks* marks)
    : window_(window), marks_(marks) {}

void UpdateScreenReaction::onEvent(states::UpdateStateEvents event) {
  UpdaterApi& model = window_->model();
  switch (event) {
    case states::UpdateStateEvents::ServerSelected:
      model.pool().post(std::make_shared<StartUpdateTask>(window_));
      break;
    case states::UpdateStateEvents::UpdateListReady:
      marks_->markEvent(kUpdateListEvent);
      model.startFileCheck(model.updateState().getSelectedPath());
      break;
    case states::UpdateStateEvents::ProgressChanged:
      marks_->markEvent(kProgressEvent);
      break;
    case states::UpdateStateEvents::FilesNeedWork:
      model.startFileUpdates(model.updateState().getSelectedPath());
      break;
    case states::UpdateStateEvents::FileWritten:
      break;
    case states::UpdateStateEvents::AllDone:
      marks_->markEvent(kAllDownloadedEvent);
      break;
    case states::UpdateStateEvents::InstallFolderBusy:
      marks_->markEvent(kFolderBusyEvent);
      break;
    case states::UpdateStateEvents::InstallFolderFree:
      marks_->markEvent(kFolderFreeEvent);
      break;
  }
}

UpdateScreenReaction::Frame UpdateScreenReaction::step() {
  Frame frame;
  frame.folderBusy = marks_->takeEvent(kFolderBusyEvent);
  frame.folderFree = marks_->takeEvent(kFolderFreeEvent);
  const bool progressMarked = marks_->takeEvent(kProgressEvent);
  if (progressMarked || shownProgress_) {
    const uint32_t progress = window_->model().updateState().progressWithoutWaiting();
    if (progress != shownProgress_) {
      shownProgress_ = progress;
      frame.progress = progress;
    }
  }
  frame.listReady = marks_->takeEvent(kUpdateListEvent);
  frame.allDone = marks_->takeEvent(kAllDownloadedEvent);
  if (frame.allDone)
    window_->model().pool().post(std::make_shared<ExitTask>(ExitTask::kStartPlayer, window_));
  return frame;
}

}  // namespace updater::tasks
