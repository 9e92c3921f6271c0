/*
 * Takes the lock on the install folder before the update goes on, trying again at intervals while
 * another run has it. process() loops over single attempts: a lock taken goes to the API object, a
 * folder that cannot be locked is used without one, and a busy one leads to a timed wait. abort()
 * ends that wait through the shared flag and condition variable.
 */
#include "updater/tasks/lock_install_folder_task.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "diagnostics/log_record.h"
#include "platform/file_lock.h"
#include "platform/path_text.h"

namespace updater::tasks {

namespace {

// How often a waiting run tries again: the other run's end is noticed within this time.
constexpr auto kRetryInterval = std::chrono::milliseconds(100);

}  // namespace

LockInstallFolderTask::LockInstallFolderTask(UpdaterApi* api, boost::filesystem::path installFolder)
    : UpdaterApiChild(api), installFolder_(std::move(installFolder)) {}

bool LockInstallFolderTask::process() {
  // Also records that the waiting state was set, so that it is set once and cleared only if it
  // was.
  bool waitLogged = false;
  for (;;) {
    platform::FolderLock::Attempt attempt;
    std::string error;
    std::unique_ptr<platform::FolderLock> lock =
        platform::FolderLock::TryTake(installFolder_, &attempt, &error);
    switch (attempt) {
      case platform::FolderLock::Attempt::kTaken:
        if (waitLogged) {
          LOG_INFO("updater::tasks::LockInstallFolderTask::process")
              << "the other run has ended; going on";
          api()->updateState().setWaitingForInstallFolder(false);
        }
        // Asked before the lock is moved away below.
        if (!lock->holdsEarlierClaim()) {
          // Not waited for: anyone who can read the folder can hold that lock.
          LOG_INFO("updater::tasks::LockInstallFolderTask::process")
              << platform::PathText(installFolder_)
              << " is locked the way earlier launchers lock it, by one of them or another "
                 "program; going on";
        }
        api()->holdInstallFolderLock(std::move(lock));
        return true;
      case platform::FolderLock::Attempt::kUnavailable:
        LOG_WARNING("updater::tasks::LockInstallFolderTask::process")
            << "cannot lock " << platform::PathText(installFolder_) << " (" << error
            << "); going on without";
        if (waitLogged)
          api()->updateState().setWaitingForInstallFolder(false);
        return true;
      case platform::FolderLock::Attempt::kBusy:
        // Leaves the switch only; the code after it waits and the loop tries again.
        break;
    }
    if (!waitLogged) {
      waitLogged = true;
      LOG_INFO("updater::tasks::LockInstallFolderTask::process")
          << "another run of the launcher is updating " << platform::PathText(installFolder_)
          << "; waiting for it to end";
      api()->updateState().setWaitingForInstallFolder(true);
    }
    std::unique_lock<std::mutex> guard(mutex_);
    // The predicate is checked before sleeping too, so an abort that came during the attempt is
    // not missed. With a folder freed 250 ms after the first try, the attempt at about 300 ms
    // takes it.
    if (wake_.wait_for(guard, kRetryInterval, [this] { return aborted_; }))
      return false;
  }
}

void LockInstallFolderTask::abort() {
  // Setting the flag under the mutex keeps the notification from falling between the waiter's
  // check and its sleep.
  std::lock_guard<std::mutex> guard(mutex_);
  aborted_ = true;
  wake_.notify_all();
}

}  // namespace updater::tasks
