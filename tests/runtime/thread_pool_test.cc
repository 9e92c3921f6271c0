#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/thread_identity.h"
#include "runtime/counted_condition_task.h"
#include "runtime/thread_pool.h"
#include "tests/support/log_capture.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Lets the test wait, with a time limit, for something that workers do. The limit only ends a
// test that has already failed; it is far above what a loaded machine takes.
class Signal {
 public:
  void notify() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool waitFor(int count, milliseconds limit = milliseconds(20000)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count_ >= count; });
  }
  int count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

TaskPtr Task(std::function<bool()> body) {
  return std::make_shared<FunctionTask>(std::move(body));
}

TEST(ThreadPoolTest, TwoNamedWorkersRunTasksAtTheSameTime) {
  ThreadPool pool(2, "Updater Thread Pool");
  std::mutex mutex;
  std::set<std::string> names;
  Signal started;
  Signal finished;
  for (int i = 0; i < 2; ++i) {
    pool.post(Task([&] {
      {
        std::lock_guard<std::mutex> lock(mutex);
        names.insert(platform::CurrentThreadName());
      }
      started.notify();
      // Each body waits for the other: only two workers running at once get past this.
      const bool both = started.waitFor(2);
      finished.notify();
      return both;
    }));
  }
  ASSERT_TRUE(finished.waitFor(2));
#if defined(_WIN32)
  // A thread's description keeps the whole name.
  EXPECT_EQ(names, std::set<std::string>{"Updater Thread Pool"});
#else
  // The kernel keeps the first 15 bytes of "Updater Thread Pool".
  EXPECT_EQ(names, std::set<std::string>{"Updater Thread "});
#endif
}

TEST(ThreadPoolTest, JoinRunsOnceAfterAllConcurrentPredecessors) {
  constexpr int kPredecessors = 64;
  ThreadPool pool(2, "join");
  std::atomic<int> join_successes{0};
  std::atomic<int> join_failures{0};
  // One per execution of the join: each runs one of its successors.
  Signal outcomes;
  auto join = std::make_shared<CountedConditionTask>(kPredecessors);
  join->addOnSuccess(Task([&] {
    ++join_successes;
    outcomes.notify();
    return true;
  }));
  join->addOnFailure(Task([&] {
    ++join_failures;
    outcomes.notify();
    return true;
  }));
  std::vector<TaskPtr> predecessors;
  for (int i = 0; i < kPredecessors; ++i) {
    auto predecessor = Task([i] { return i % 3 != 0; });  // mixed results: the join takes both
    predecessor->addOnBoth(join);
    predecessors.push_back(predecessor);
  }
  for (const auto& predecessor : predecessors)
    pool.post(predecessor);

  // Every predecessor executes the join once, and every execution posts one successor.
  ASSERT_TRUE(outcomes.waitFor(kPredecessors));
  pool.AbortStop();
  EXPECT_EQ(join_successes.load(), 1);
  EXPECT_EQ(join_failures.load(), kPredecessors - 1);
}

TEST(ThreadPoolTest, DelayedTaskWaitsItsDelay) {
  ThreadPool pool(2, "delay");
  Signal ran;
  Clock::time_point ran_at;
  const Clock::time_point posted_at = Clock::now();
  pool.postDelayed(Task([&] {
                     ran_at = Clock::now();
                     ran.notify();
                     return true;
                   }),
                   500);
  ASSERT_TRUE(ran.waitFor(1));
  EXPECT_GE(ran_at - posted_at, milliseconds(500));
}

TEST(ThreadPoolTest, StoppedPoolRunsNoDelayedTaskAndRefusesExecution) {
  LogCapture capture;
  ThreadPool pool(2, "stop");
  std::atomic<bool> delayed_ran{false};
  pool.postDelayed(Task([&] {
                     delayed_ran = true;
                     return true;
                   }),
                   200);
  pool.AbortStop();
  std::this_thread::sleep_for(milliseconds(400));
  EXPECT_FALSE(delayed_ran.load());

  std::atomic<int> ran{0};
  auto task = Task([&] {
    ++ran;
    return true;
  });
  task->addOnBoth(Task([&] {
    ++ran;
    return true;
  }));
  EXPECT_FALSE(task->Execute(&pool));
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(capture.messagesOf("TaskBase::Execute"),
            std::vector<std::string>{"Aborting tasks because of something happen"});
}

// Blocks in its body until it is aborted; counts abort calls.
class AbortableTask : public TaskBase {
 public:
  explicit AbortableTask(Signal* started) : started_(started) {}
  bool process() override {
    started_->notify();
    std::unique_lock<std::mutex> lock(mutex_);
    aborted_changed_.wait_for(lock, milliseconds(30000), [&] { return aborts_ > 0; });
    return true;
  }
  void abort() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++aborts_;
    aborted_changed_.notify_all();
  }
  int aborts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return aborts_;
  }

 private:
  Signal* started_;
  std::mutex mutex_;
  std::condition_variable aborted_changed_;
  int aborts_ = 0;
};

TEST(ThreadPoolTest, AbortStopAbortsEveryLivingTaskOnceAndDropsTheRest) {
  ThreadPool pool(2, "abort");
  pool.setTrackTasks(true);
  Signal started;
  std::atomic<bool> successor_ran{false};

  // Finished and released before the stop: must not be touched.
  Signal done;
  std::weak_ptr<TaskBase> finished;
  {
    auto quick = Task([&] {
      done.notify();
      return true;
    });
    finished = quick;
    pool.post(quick);
  }
  ASSERT_TRUE(done.waitFor(1));

  std::vector<std::shared_ptr<AbortableTask>> tasks;
  for (int i = 0; i < 4; ++i)
    tasks.push_back(std::make_shared<AbortableTask>(&started));
  tasks[0]->addOnSuccess(Task([&] {
    successor_ran = true;
    return true;
  }));
  for (const auto& task : tasks)
    pool.post(task);
  ASSERT_TRUE(started.waitFor(2));  // two running, two still queued

  pool.AbortStop();
  for (const auto& task : tasks)
    EXPECT_EQ(task->aborts(), 1);
  EXPECT_EQ(started.count(), 2) << "queued tasks must be dropped, not run";
  EXPECT_FALSE(successor_ran.load());
  EXPECT_TRUE(finished.expired());
}

TEST(ThreadPoolTest, StoppingAndDestroyingThePoolAbortsEachLivingTaskOnce) {
  for (const bool stop_first : {false, true}) {
    SCOPED_TRACE(stop_first ? "stopped, then destroyed" : "destroyed");
    Signal started;
    auto running = std::make_shared<AbortableTask>(&started);
    auto waiting = std::make_shared<AbortableTask>(&started);
    {
      auto pool = std::make_unique<ThreadPool>(1, "abort once");
      pool->setTrackTasks(true);
      pool->post(running);
      pool->post(waiting);
      ASSERT_TRUE(started.waitFor(1));
      if (stop_first)
        pool->AbortStop();
    }
    EXPECT_EQ(running->aborts(), 1);
    EXPECT_EQ(waiting->aborts(), 1);
    EXPECT_EQ(started.count(), 1);
  }
}

// Counts the aborts it receives; its body returns at once.
class CountingAbortTask : public TaskBase {
 public:
  bool process() override { return true; }
  void abort() override { ++aborts_; }
  int aborts() const { return aborts_.load(); }

 private:
  std::atomic<int> aborts_{0};
};

TEST(ThreadPoolTest, TrackingCostsLinearWorkInTotal) {
  constexpr int kTasks = 20000;
  ThreadPool pool(2, "track");
  pool.setTrackTasks(true);
  Signal ran;
  auto post_counted = [&] {
    auto task = Task([&] {
      ran.notify();
      return true;
    });
    pool.post(task);
    return task;
  };

  // All still referenced: nothing can be dropped, and the list holds one entry per post.
  std::vector<TaskPtr> kept;
  for (int i = 0; i < kTasks; ++i)
    kept.push_back(post_counted());
  EXPECT_EQ(pool.impl()->trackedCountForTesting(), static_cast<size_t>(kTasks));
  ThreadPoolImpl::TrackingWork work = pool.impl()->trackingWorkForTesting();
  EXPECT_LE(work.scanned, 4u * kTasks) << "each post must not walk the whole list";
  EXPECT_EQ(work.dropped, 0u);

  // Released and finished: the next posts drop them, still at a constant cost per post.
  ASSERT_TRUE(ran.waitFor(kTasks));
  kept.clear();
  for (int i = 0; i < kTasks; ++i)
    post_counted();
  ASSERT_TRUE(ran.waitFor(2 * kTasks));
  work = pool.impl()->trackingWorkForTesting();
  EXPECT_LE(work.scanned, 4u * 2 * kTasks);
  EXPECT_GE(work.dropped, static_cast<uint64_t>(kTasks));
}

TEST(ThreadPoolTest, TrackedListDoesNotGrowWithFinishedTasks) {
  constexpr int kPosts = 2000;
  ThreadPool pool(2, "track");
  pool.setTrackTasks(true);
  for (int i = 0; i < kPosts; ++i) {
    Signal ran;
    pool.post(Task([&] {
      ran.notify();
      return true;
    }));
    ASSERT_TRUE(ran.waitFor(1));
  }
  // A handful of the last tasks may still be held by their handlers; the rest were dropped.
  EXPECT_LT(pool.impl()->trackedCountForTesting(), static_cast<size_t>(kPosts / 10));
}

TEST(ThreadPoolTest, AbortStopAfterManyPostsAbortsEachLivingTaskOnce) {
  constexpr int kReleased = 5000;
  constexpr int kKept = 50;
  ThreadPool pool(2, "abort many");
  pool.setTrackTasks(true);
  Signal ran;
  // Finished but still referenced, so living: each must be aborted once.
  std::vector<std::shared_ptr<CountingAbortTask>> kept;
  for (int i = 0; i < kReleased; ++i) {
    pool.post(Task([&] {
      ran.notify();
      return true;
    }));
    if (i % (kReleased / kKept) == 0) {
      auto task = std::make_shared<CountingAbortTask>();
      // Some are posted again while their first entry is still tracked, as a join is.
      pool.post(task);
      if (kept.size() % 3 == 0)
        pool.post(task);
      kept.push_back(task);
    }
  }
  ASSERT_TRUE(ran.waitFor(kReleased));
  // Two more that are running when the pool stops.
  Signal started;
  auto running_a = std::make_shared<AbortableTask>(&started);
  auto running_b = std::make_shared<AbortableTask>(&started);
  pool.post(running_a);
  pool.post(running_b);
  ASSERT_TRUE(started.waitFor(2));

  pool.AbortStop();
  ASSERT_EQ(kept.size(), static_cast<size_t>(kKept));
  for (const auto& task : kept)
    EXPECT_EQ(task->aborts(), 1);
  EXPECT_EQ(running_a->aborts(), 1);
  EXPECT_EQ(running_b->aborts(), 1);
}

}  // namespace
