#ifndef RUNTIME_THREAD_POOL_H_
#define RUNTIME_THREAD_POOL_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/thread/thread.hpp>

#include "runtime/task_base.h"

class ThreadPool;

// Worker threads fed by one shared queue, with one-shot delayed posting. Every handler runs to
// completion on the worker that took it. post and postDelayed may be called from any thread;
// AbortStop and destruction from one thread that is not a worker.
class ThreadPoolImpl {
 public:
  ThreadPoolImpl(int thread_count, const std::string& name = "unknown");
  ~ThreadPoolImpl();

  ThreadPoolImpl(const ThreadPoolImpl&) = delete;
  ThreadPoolImpl& operator=(const ThreadPoolImpl&) = delete;

  // Set before anything is queued: remember every queued task so that AbortStop can abort it.
  void setTrackTasks(bool track);

  // Queues `task`; when it runs it is executed with `handle` as its pool. The handler owns the
  // task, so the task lives at least until it has run or the queue is dropped.
  void post(const TaskPtr& task, ThreadPool* handle);
  // The same after `delay_ms` milliseconds; never runs if the pool stops first. Throws
  // std::runtime_error("expires_from_now") when the timer cannot be set.
  void postDelayed(const TaskPtr& task, int delay_ms, ThreadPool* handle);

  // Marks the pool stopped, aborts every living tracked task, drops queued handlers and pending
  // timers, and joins the workers (waiting for the bodies in progress). After it returns no
  // handler of this pool runs again. Acts once; later calls (the destructors call it too) return
  // at once. Never from one of this pool's workers, which cannot join itself.
  void AbortStop();

  bool isStopped() const { return stopped_.load(std::memory_order_acquire); }
  const std::string& name() const { return name_; }
  int threadCount() const { return thread_count_; }

  // The work the tracked list has cost: entries looked at while dropping finished tasks, and
  // entries dropped.
  struct TrackingWork {
    uint64_t scanned = 0;
    uint64_t dropped = 0;
  };
  size_t trackedCountForTesting();
  TrackingWork trackingWorkForTesting();

 private:
  // The tracked list is swept for finished tasks once it holds this many entries, and after a
  // sweep again once it has doubled: small lists are not swept at all.
  static constexpr size_t kFirstTrackedSweep = 64;

  void track(const TaskPtr& task);
  void dropFinishedTasks();
  void workerMain();

  const std::string name_;
  const int thread_count_;
  boost::asio::io_context queue_;
  boost::thread_group workers_;
  std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>
      keep_alive_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> track_tasks_{false};
  // A leaf lock (docs/threads.md), held only for the short walks of the tracked list.
  std::mutex tracked_mutex_;
  // Finished tasks are dropped only when the list has doubled since the last sweep, so a post
  // costs constant time on average however many tasks are queued. A finished task's memory is
  // held by its entry until then: at most about as much again as the living tasks hold.
  std::vector<std::weak_ptr<TaskBase>> tracked_;
  size_t sweep_at_ = kFirstTrackedSweep;
  TrackingWork tracking_work_;
};

// The owning handle that tasks and callers hold and pass to TaskBase::Execute. Not copied; users
// keep a reference to the one handle. Destroying it stops and destroys the implementation.
class ThreadPool {
 public:
  ThreadPool(int thread_count, const std::string& name);
  ~ThreadPool();

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Null once the pool has been destroyed; tasks are then dropped.
  ThreadPoolImpl* impl() const { return impl_.get(); }

  void setTrackTasks(bool track);
  void post(const TaskPtr& task);
  void postDelayed(const TaskPtr& task, int delay_ms);
  void AbortStop();

 private:
  std::unique_ptr<ThreadPoolImpl> impl_;
};

#endif  // RUNTIME_THREAD_POOL_H_
