/*
 * Runs a task's body between two behaviour hooks, then passes control to the successors that its
 * result selects. Wiring fills the two lists; Execute reads them and either queues each successor
 * or, without a pool, recurses into it.
 */
#include "runtime/task_base.h"

#include "diagnostics/log_record.h"
#include "runtime/thread_pool.h"

// The lambda captures `this` but calls process() only from Execute, when the derived object is
// complete; during this constructor the call would reach a pure virtual.
TaskBase::TaskBase()
    : behaviour_(std::make_shared<TaskBehaviour>(
          TaskBehaviour{std::make_shared<SingleShotTaskBehaviourImpl>()})),
      body_([this] { return process(); }) {}

TaskBase::~TaskBase() = default;

void TaskBase::cancel() {
  cancelled_.store(true, std::memory_order_release);
}

void TaskBase::addOnSuccess(const std::shared_ptr<TaskBase>& task) {
  if (task)
    on_success_.push_back(task);
}

void TaskBase::addOnFailure(const std::shared_ptr<TaskBase>& task) {
  if (task)
    on_failure_.push_back(task);
}

void TaskBase::addOnBoth(const std::shared_ptr<TaskBase>& task) {
  addOnSuccess(task);
  addOnFailure(task);
}

bool TaskBase::Execute(ThreadPool* pool) {
  if (isCancelled() || (pool && (!pool->impl() || pool->impl()->isStopped()))) {
    LOG_ERROR("TaskBase::Execute") << "Aborting tasks because of something happen";
    // A refusal runs neither list, so the failure successors of a cancelled task do not run
    // either.
    return false;
  }
  TaskBehaviourImpl& behaviour = *behaviour_->impl;
  behaviour.beforeProcess(this, pool);
  const bool result = body_();
  behaviour.afterProcess(this, pool, result);
  if (!behaviour.shouldRunSuccessors())
    return result;

  const std::vector<std::shared_ptr<TaskBase>> successors = result ? on_success_ : on_failure_;
  for (const auto& successor : successors) {
    if (!successor)
      continue;
    if (pool)
      pool->post(successor);
    else
      successor->Execute(nullptr);
  }
  return result;
}
