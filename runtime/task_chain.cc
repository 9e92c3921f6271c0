/*
 * Builds the chain by linking a new task to the old last_ before last_ moves on to it.
 */
#include "runtime/task_chain.h"

void TaskChain::append(const TaskPtr& task) {
  if (!head_)
    head_ = task;
  else
    last_->addOnSuccess(task);
  last_ = task;
}
