/*
 * Counts executions down with a compare-and-swap loop, so overlapping calls each take a different
 * count and a positive count stops at zero.
 */
#include "runtime/counted_condition_task.h"

bool CountedConditionTask::process() {
  int32_t current = remaining_.load(std::memory_order_acquire);
  while (current != 0) {
    if (remaining_.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel))
      return current - 1 == 0;
  }
  return true;
}
