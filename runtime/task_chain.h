#ifndef RUNTIME_TASK_CHAIN_H_
#define RUNTIME_TASK_CHAIN_H_

#include "runtime/task_base.h"

// Tasks that run one after another while each succeeds: append() hangs each new task on the
// previous one's success list. Start the chain by queueing head(); a failing task ends it.
class TaskChain {
 public:
  void append(const TaskPtr& task);

  const TaskPtr& head() const { return head_; }
  const TaskPtr& last() const { return last_; }

 private:
  TaskPtr head_;
  TaskPtr last_;
};

#endif  // RUNTIME_TASK_CHAIN_H_
