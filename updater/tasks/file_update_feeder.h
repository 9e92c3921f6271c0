#ifndef UPDATER_TASKS_FILE_UPDATE_FEEDER_H_
#define UPDATER_TASKS_FILE_UPDATE_FEEDER_H_

#include <cstddef>
#include <memory>
#include <mutex>

#include <boost/filesystem/path.hpp>

#include "runtime/task_base.h"
#include "updater/state/update_state.h"

namespace updater {
class UpdaterApi;
}

namespace updater::tasks {

// Queues the downloads and removals a file list needs on the model's pool, in list order, as the
// workers take them rather than all at once: a task for a file is made only when fewer than
// `limit` of the feeder's tasks wait in the queue, and each that a worker takes makes the next.
// So a list of a million files costs the list's own memory and that of a few tasks, not a task
// per file, and a worker never waits for work while another runs a long download. A download that
// fails has `error`, then `followUp`, queued once the rest of the list has been: what the tasks do
// and the order they are queued in are those of queuing every task up front, where a failure's
// successors came behind every other file (the other files go on). Nothing more is queued once the
// pool has stopped.
class FileUpdateFeeder : public std::enable_shared_from_this<FileUpdateFeeder> {
 public:
  // Tasks of the feeder waiting in the queue at once, at most, by default: a few per worker.
  static constexpr size_t kTasksPerWorker = 4;

  FileUpdateFeeder(UpdaterApi* api,
                   std::shared_ptr<const states::FileListSnapshot> list,
                   boost::filesystem::path installFolder,
                   TaskPtr error,
                   TaskPtr followUp,
                   size_t limit);

  // Queues tasks until `limit` of them wait in the queue, or the list has no more work. Any
  // thread.
  void feed();

  // The most of the feeder's tasks that waited in the queue at once.
  size_t mostQueuedForTesting();

 private:
  class FedTask;

  // From a task of the feeder as a worker starts it: makes room for the next.
  void started();
  // The tasks of the file at `index`, made and queued; how many. With mutex_ held.
  size_t queueTasksOf(size_t index);
  // From a download that failed: its error and follow-up, queued now if the list has been, else
  // once it has.
  void failed();
  // The error and follow-up of each failure so far, queued. With mutex_ held, the list queued.
  void queueFailures();

  UpdaterApi* const api_;
  const std::shared_ptr<const states::FileListSnapshot> list_;
  const boost::filesystem::path installFolder_;
  const TaskPtr error_;
  const TaskPtr followUp_;
  const size_t limit_;
  // Held while the next tasks are made and queued, so that they are queued in list order
  // (docs/threads.md: it takes the pool's tracked-task mutex, and no other lock, under it).
  std::mutex mutex_;
  size_t next_ = 0;
  size_t queued_ = 0;
  size_t mostQueued_ = 0;
  // Failures whose error and follow-up are not queued yet.
  size_t failures_ = 0;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_FILE_UPDATE_FEEDER_H_
