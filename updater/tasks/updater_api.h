#ifndef UPDATER_TASKS_UPDATER_API_H_
#define UPDATER_TASKS_UPDATER_API_H_

#include <atomic>
#include <memory>
#include <utility>

#include <boost/filesystem/path.hpp>

#include "platform/file_lock.h"
#include "runtime/thread_pool.h"
#include "updater/state/download_meter.h"
#include "updater/state/error_state.h"
#include "updater/state/update_state.h"
#include "updater/tasks/download_folder_record.h"
#include "updater/tasks/task_factory.h"

namespace updater {

// The updater model: the error and update states, the factory of workflow tasks and the one worker
// pool the workflow runs on. Created and destroyed on one thread (the window's); everything else
// may be used from any thread. Destruction stops the pool (aborting tracked tasks, joining the
// workers) before the states go.
class UpdaterApi {
 public:
  UpdaterApi();
  ~UpdaterApi();

  UpdaterApi(const UpdaterApi&) = delete;
  UpdaterApi& operator=(const UpdaterApi&) = delete;

  states::ErrorState& errorState() { return errorState_; }
  states::UpdateState& updateState() { return updateState_; }
  TaskFactory& factory() { return factory_; }
  ThreadPool& pool() { return pool_; }
  // Where this run's downloads make partial files behind folder links.
  tasks::DownloadFolderRecord& downloadFolders() { return downloadFolders_; }
  // What this run's downloads have fetched and have to fetch.
  states::DownloadMeter& downloadMeter() { return downloadMeter_; }

  // Times every known server in parallel; once the last has finished, the fastest is selected.
  // Starts nothing when no server is known.
  void startServerSpeedTests();
  // Queues the verification of the file list against `installFolder`; a failure shows the
  // update-files error.
  void startFileCheck(const boost::filesystem::path& installFolder);
  // Queues, in list order, a download for every record that needs one and a removal for every
  // record that needs one, as the list stands at the call. A failed download shows the
  // update-files error and then runs `followUp`, when given. The tasks are made and queued by pool
  // workers as the queue needs them (tasks::FileUpdateFeeder: a few per worker ahead), so the call
  // returns at once and may be made with the update state locked.
  void startFileUpdates(const boost::filesystem::path& installFolder,
                        const TaskPtr& followUp = nullptr);

  // True for the first caller only: the player is started once per run, however often the run
  // reports that all is done (an empty file list reports it twice). Any thread.
  bool takePlayerStart() { return !playerStartTaken_.exchange(true); }

  // Whether the player was started: recorded by the task that starts it. Any thread.
  void setPlayerStarted(bool started) { playerStarted_ = started; }
  bool playerStarted() const { return playerStarted_.load(); }

  // Keeps this run's claim on the install folder until the model goes, after the pool has stopped,
  // or until releaseInstallFolderLock. Once, from the task that took it.
  void holdInstallFolderLock(std::unique_ptr<platform::FolderLock> lock) {
    installFolderLock_ = std::move(lock);
  }
  // Lets the claim go before the model does, once the run has ended on the error screen: another
  // launcher need not wait for this window to close. Only once the pool has stopped, so that no
  // task of the run works on the folder any more; on the thread that stopped it.
  void releaseInstallFolderLock() { installFolderLock_.reset(); }
  // Whether `folder` still leads to the folder this run claimed; true when the run holds no claim.
  // A download checks it before it renames its file into place: the claimed folder may have been
  // moved away, and another run may work under its old name. Pool workers, after the claim was
  // handed over.
  bool installFolderStillClaimed(const boost::filesystem::path& folder) const {
    return !installFolderLock_ || installFolderLock_->isNamedBy(folder);
  }

 private:
  // The body of startFileUpdates, on a worker.
  void queueFileUpdates(const std::shared_ptr<const states::FileListSnapshot>& list,
                        const boost::filesystem::path& installFolder,
                        const TaskPtr& followUp);

  // Declaration order is construction order: the pool comes last so that it goes first.
  states::ErrorState errorState_;
  states::UpdateState updateState_;
  TaskFactory factory_;
  tasks::DownloadFolderRecord downloadFolders_;
  states::DownloadMeter downloadMeter_;
  std::atomic<bool> playerStartTaken_{false};
  std::atomic<bool> playerStarted_{false};
  std::unique_ptr<platform::FolderLock> installFolderLock_;
  ThreadPool pool_;
};

// Gives a task a non-owning pointer to the model, which outlives every task because its pool is
// joined before the model is destroyed.
class UpdaterApiChild {
 public:
  explicit UpdaterApiChild(UpdaterApi* api) : api_(api) {}

 protected:
  UpdaterApi* api() const { return api_; }

 private:
  UpdaterApi* api_;
};

}  // namespace updater

#endif  // UPDATER_TASKS_UPDATER_API_H_
