#include "runtime/thread_pool.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "app/core/thread_name.h"
#include "platform/thread_identity.h"

ThreadPoolImpl::ThreadPoolImpl(int thread_count, const std::string& name)
    : name_(name),
      thread_count_(thread_count),
      keep_alive_(std::make_unique<
                  boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
          queue_.get_executor())) {
  for (int i = 0; i < thread_count_; ++i)
    workers_.create_thread([this] { workerMain(); });
}

ThreadPoolImpl::~ThreadPoolImpl() {
  AbortStop();
  {
    std::lock_guard<std::mutex> lock(tracked_mutex_);
    tracked_.clear();
  }
  keep_alive_.reset();
}

void ThreadPoolImpl::workerMain() {
  SetThreadName(platform::CurrentThreadId(), name_);
  queue_.run();
}

void ThreadPoolImpl::setTrackTasks(bool track) {
  track_tasks_.store(track, std::memory_order_release);
}

void ThreadPoolImpl::track(const TaskPtr& task) {
  if (!track_tasks_.load(std::memory_order_acquire))
    return;
  std::lock_guard<std::mutex> lock(tracked_mutex_);
  if (tracked_.size() >= sweep_at_)
    dropFinishedTasks();
  tracked_.push_back(task);
}

void ThreadPoolImpl::dropFinishedTasks() {
  const size_t before = tracked_.size();
  std::erase_if(tracked_, [](const std::weak_ptr<TaskBase>& entry) { return entry.expired(); });
  tracking_work_.scanned += before;
  tracking_work_.dropped += before - tracked_.size();
  sweep_at_ = std::max(kFirstTrackedSweep, 2 * tracked_.size());
}

size_t ThreadPoolImpl::trackedCountForTesting() {
  std::lock_guard<std::mutex> lock(tracked_mutex_);
  return tracked_.size();
}

ThreadPoolImpl::TrackingWork ThreadPoolImpl::trackingWorkForTesting() {
  std::lock_guard<std::mutex> lock(tracked_mutex_);
  return tracking_work_;
}

void ThreadPoolImpl::post(const TaskPtr& task, ThreadPool* handle) {
  track(task);
  boost::asio::post(queue_, [task, handle] { task->Execute(handle); });
}

void ThreadPoolImpl::postDelayed(const TaskPtr& task, int delay_ms, ThreadPool* handle) {
  track(task);
  auto timer = std::make_shared<boost::asio::steady_timer>(queue_);
  try {
    timer->expires_after(std::chrono::milliseconds(delay_ms));
  } catch (const std::exception&) {
    throw std::runtime_error("expires_from_now");
  }
  timer->async_wait([timer, task, handle](const boost::system::error_code& error) {
    if (!error)
      task->Execute(handle);
  });
}

void ThreadPoolImpl::AbortStop() {
  // Stopped is set before the aborts: an aborted body returns at once, and the worker would
  // otherwise take the next queued handler (or the successors it just queued) and run it before
  // the queue stops. Set first, every handler that starts from here on is refused by Execute.
  // Only the first call stops: the owner, the handle's destructor and this object's destructor
  // all ask, and a task must be aborted once.
  if (stopped_.exchange(true, std::memory_order_acq_rel))
    return;
  if (track_tasks_.load(std::memory_order_acquire)) {
    // A task posted more than once (a join, a task posted again) has an entry per post but is
    // aborted once.
    std::vector<TaskPtr> living;
    std::lock_guard<std::mutex> lock(tracked_mutex_);
    living.reserve(tracked_.size());
    for (const auto& entry : tracked_) {
      if (TaskPtr task = entry.lock())
        living.push_back(std::move(task));
    }
    std::sort(living.begin(), living.end());
    living.erase(std::unique(living.begin(), living.end()), living.end());
    for (const TaskPtr& task : living)
      task->abort();
  }
  queue_.stop();
  workers_.join_all();
  queue_.restart();
}

ThreadPool::ThreadPool(int thread_count, const std::string& name)
    : impl_(std::make_unique<ThreadPoolImpl>(thread_count, name)) {}

ThreadPool::~ThreadPool() {
  // Workers are joined before the pointer is cleared, so no handler reads it while it changes.
  if (impl_)
    impl_->AbortStop();
  impl_.reset();
}

void ThreadPool::setTrackTasks(bool track) {
  if (impl_)
    impl_->setTrackTasks(track);
}

void ThreadPool::post(const TaskPtr& task) {
  if (impl_ && task)
    impl_->post(task, this);
}

void ThreadPool::postDelayed(const TaskPtr& task, int delay_ms) {
  if (impl_ && task)
    impl_->postDelayed(task, delay_ms, this);
}

void ThreadPool::AbortStop() {
  if (impl_)
    impl_->AbortStop();
}
