#ifndef RUNTIME_COUNTED_CONDITION_TASK_H_
#define RUNTIME_COUNTED_CONDITION_TASK_H_

#include <atomic>
#include <cstdint>

#include "runtime/task_base.h"

// A join: listed on both successor lists of N tasks and made with N, it fails quietly on the first
// N - 1 executions and succeeds on the N-th, which runs its own successors once. Once the count
// is zero every further execution succeeds. Executions may overlap on different workers.
class CountedConditionTask : public TaskBase {
 public:
  explicit CountedConditionTask(int32_t remaining) : remaining_(remaining) {}

  bool process() override;

 private:
  std::atomic<int32_t> remaining_;
};

#endif  // RUNTIME_COUNTED_CONDITION_TASK_H_
