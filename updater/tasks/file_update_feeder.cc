/*
 * Feeds a file list to the pool a few tasks at a time. feed() walks the list and posts each task
 * wrapped in a FedTask; when a worker runs one, the wrapper calls started(), which frees its place
 * and calls feed() again. Failed downloads are only counted until the walk reaches the end, and
 * queueFailures() then posts their successors. The position and counts are shared by the workers
 * and guarded by mutex_.
 */
#include "updater/tasks/file_update_feeder.h"

#include <algorithm>
#include <string>
#include <utility>

#include "updater/tasks/updater_api.h"

namespace updater::tasks {

// Runs one task of the feeder as if it had been queued itself (its successors queued on the same
// pool, an abort or cancel passed on), once it has let the feeder queue the next.
class FileUpdateFeeder::FedTask : public TaskBase {
 public:
  FedTask(std::shared_ptr<FileUpdateFeeder> feeder, TaskPtr task)
      : feeder_(std::move(feeder)), task_(std::move(task)) {}

  bool process() override {
    // Comes before Execute, so a long download does not hold back the next task.
    feeder_->started();
    return task_->Execute(&feeder_->api_->pool());
  }
  void abort() override { task_->abort(); }
  void cancel() override {
    TaskBase::cancel();
    task_->cancel();
  }

 private:
  const std::shared_ptr<FileUpdateFeeder> feeder_;
  const TaskPtr task_;
};

// A limit of 0 is raised to 1, as feed() would otherwise never enter its loop.
FileUpdateFeeder::FileUpdateFeeder(UpdaterApi* api,
                                   std::shared_ptr<const states::FileListSnapshot> list,
                                   boost::filesystem::path installFolder,
                                   TaskPtr error,
                                   TaskPtr followUp,
                                   size_t limit)
    : api_(api),
      list_(std::move(list)),
      installFolder_(std::move(installFolder)),
      error_(std::move(error)),
      followUp_(std::move(followUp)),
      limit_(std::max<size_t>(limit, 1)) {}

void FileUpdateFeeder::feed() {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t count = list_->files->size();
  while (queued_ < limit_ && next_ < count) {
    // Nothing queued on a stopped pool would run.
    if (api_->pool().impl()->isStopped())
      return;
    // One file can add two tasks, so queued_ may pass limit_ by one. A worker that takes a task
    // before this addition waits in started() for mutex_, so the count cannot drop below zero.
    queued_ += queueTasksOf(next_++);
    mostQueued_ = std::max(mostQueued_, queued_);
  }
  if (next_ >= count)
    queueFailures();
}

void FileUpdateFeeder::failed() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++failures_;
  // Before the end of the list the failure stays counted, and the feed() call that reaches the end
  // queues it.
  if (next_ >= list_->files->size())
    queueFailures();
}

void FileUpdateFeeder::queueFailures() {
  for (; failures_ > 0; --failures_) {
    if (error_)
      api_->pool().post(error_);
    if (followUp_)
      api_->pool().post(followUp_);
  }
}

void FileUpdateFeeder::started() {
  {
    // Released before feed(), which locks the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    --queued_;
  }
  feed();
}

size_t FileUpdateFeeder::queueTasksOf(size_t index) {
  const states::FileListSnapshot& list = *list_;
  const states::PackedFileEntry record = (*list.files)[index];
  TaskFactory& factory = api_->factory();
  size_t queued = 0;
  if (list.needsDownload(index)) {
    TaskPtr download = factory.createSuperDownloadFileTask(
        std::string(record.url), installFolder_, std::string(record.filename),
        std::string(record.md5), record.mayBeModified, std::string(record.accessMode),
        record.delta ? *record.delta : states::FileDelta{}, list.patchFromMd5(index));
    // The failure callback is attached before the post, since a worker may start the download at
    // once.
    if (error_ || followUp_) {
      download->addOnFailure(std::make_shared<FunctionTask>([feeder = shared_from_this()] {
        feeder->failed();
        return true;
      }));
    }
    api_->pool().post(std::make_shared<FedTask>(shared_from_this(), std::move(download)));
    ++queued;
  }
  if (list.needsRemove(index)) {
    api_->pool().post(std::make_shared<FedTask>(
        shared_from_this(),
        factory.createRemoveFileTask(installFolder_, std::string(record.filename))));
    ++queued;
  }
  // Zero for a file that needs nothing; feed() then goes straight on to the next.
  return queued;
}

size_t FileUpdateFeeder::mostQueuedForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mostQueued_;
}

}  // namespace updater::tasks
