/*
 * Collects the events a listener is given in a list guarded by a mutex, which a test empties with
 * take() while other threads may still be adding to it.
 */
#ifndef TESTS_SUPPORT_EVENT_RECORDER_H_
#define TESTS_SUPPORT_EVENT_RECORDER_H_

#include <mutex>
#include <vector>

#include "updater/state/i_listener_base.h"

// Keeps every event it receives, in order. Any thread.
template <typename E>
class EventRecorder : public updater::states::IListenerBase<E> {
 public:
  void onEvent(E event) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }

  std::vector<E> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<E> events;
    // The swap leaves the recorder empty, so each event is returned by one take() only.
    events.swap(events_);
    return events;
  }

 private:
  std::mutex mutex_;
  std::vector<E> events_;
};

#endif  // TESTS_SUPPORT_EVENT_RECORDER_H_
