#ifndef RUNTIME_TASK_BASE_H_
#define RUNTIME_TASK_BASE_H_

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ThreadPool;
class TaskBase;
class PlayerGUITask;

// Decides, around a task's body, whether its successors run. Shared between tasks.
class TaskBehaviourImpl : public std::enable_shared_from_this<TaskBehaviourImpl> {
 public:
  virtual ~TaskBehaviourImpl() = default;
  // `pool` is the pool the task runs on, or null when it runs inline.
  virtual void beforeProcess(TaskBase* task, ThreadPool* pool) = 0;
  virtual void afterProcess(TaskBase* task, ThreadPool* pool, bool result) = 0;
  virtual bool shouldRunSuccessors() { return true; }
};

// Runs the successors after every execution; the only behaviour the updater uses.
class SingleShotTaskBehaviourImpl : public TaskBehaviourImpl {
 public:
  void beforeProcess(TaskBase*, ThreadPool*) override {}
  void afterProcess(TaskBase*, ThreadPool*, bool) override {}
  bool shouldRunSuccessors() override { return true; }
};

struct TaskBehaviour {
  std::shared_ptr<TaskBehaviourImpl> impl;
};

// A unit of background work: a body that returns success or failure and two ordered lists of
// successors. On a pool, successors are queued on the same pool; inline (null pool) they run at
// once on the calling thread, depth first. Always created with std::make_shared.
//
// Wiring (addOnSuccess, addOnFailure, addOnBoth) happens before the graph's first task is queued;
// the lists are read-only while the graph runs. Execute may run on any thread, and two executions
// of one task may overlap. Bodies must not throw.
class TaskBase : public std::enable_shared_from_this<TaskBase> {
 public:
  TaskBase();
  virtual ~TaskBase();

  TaskBase(const TaskBase&) = delete;
  TaskBase& operator=(const TaskBase&) = delete;

  virtual PlayerGUITask* asPlayerGUITask() { return nullptr; }
  // A cancelled task is never run again. Any thread.
  virtual void cancel();
  // Asks a running or waiting task to stop early; the base ignores it. Any thread.
  virtual void abort() {}
  // The body; true for success.
  virtual bool process() = 0;

  // A null task is ignored.
  void addOnSuccess(const std::shared_ptr<TaskBase>& task);
  void addOnFailure(const std::shared_ptr<TaskBase>& task);
  void addOnBoth(const std::shared_ptr<TaskBase>& task);

  // Runs the task once and hands its successors on (queued on `pool`, or inline when null).
  // Refuses, with an error record, a cancelled task or a pool that is gone or stopped.
  bool Execute(ThreadPool* pool);

  bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
  const std::vector<std::shared_ptr<TaskBase>>& successesForTesting() const { return on_success_; }
  const std::vector<std::shared_ptr<TaskBase>>& failuresForTesting() const { return on_failure_; }

 private:
  std::shared_ptr<TaskBehaviour> behaviour_;
  std::atomic<bool> cancelled_{false};
  std::function<bool()> body_;
  std::vector<std::shared_ptr<TaskBase>> on_success_;
  std::vector<std::shared_ptr<TaskBase>> on_failure_;
};

using TaskPtr = std::shared_ptr<TaskBase>;

// Runs a function as a task body; for small glue steps and tests.
class FunctionTask : public TaskBase {
 public:
  explicit FunctionTask(std::function<bool()> function) : function_(std::move(function)) {}
  bool process() override { return function_(); }

 private:
  std::function<bool()> function_;
};

#endif  // RUNTIME_TASK_BASE_H_
