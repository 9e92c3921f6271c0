/*
 * Turns the events of two separate states into a single outcome that one thread can block on. Both
 * onEvent() overloads hand their ending events to settle() and ignore the rest; settle() stores
 * the outcome under the mutex and wakes wait().
 */
#include "bench/updater/update_outcome.h"

namespace bench {

using updater::states::ErrorStateEvents;
using updater::states::UpdateStateEvents;

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kPending:
      return "no ending event in time";
    case Outcome::kAllDone:
      return "AllDone";
    case Outcome::kFilesNeedWork:
      return "FilesNeedWork";
    case Outcome::kError:
      return "ErrorRaised";
  }
  return "?";
}

UpdateOutcome::UpdateOutcome(updater::UpdaterApi& api) : api_(api) {
  api_.updateState().addListener(this);
  api_.errorState().addListener(this);
}

UpdateOutcome::~UpdateOutcome() {
  api_.errorState().removeListener(this);
  api_.updateState().removeListener(this);
}

void UpdateOutcome::onEvent(UpdateStateEvents event) {
  if (event == UpdateStateEvents::AllDone)
    settle(Outcome::kAllDone);
  else if (event == UpdateStateEvents::FilesNeedWork)
    settle(Outcome::kFilesNeedWork);
}

void UpdateOutcome::onEvent(ErrorStateEvents event) {
  if (event == ErrorStateEvents::ErrorRaised)
    settle(Outcome::kError);
}

Outcome UpdateOutcome::wait(std::chrono::seconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is checked before sleeping, so an ending that came before this call returns at
  // once, and a spurious wakeup does not end the wait.
  settled_.wait_for(lock, limit, [this] { return outcome_ != Outcome::kPending; });
  return outcome_;
}

void UpdateOutcome::settle(Outcome outcome) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An ErrorRaised after FilesNeedWork, for example, leaves kFilesNeedWork in place.
    if (outcome_ != Outcome::kPending)
      return;
    outcome_ = outcome;
  }
  settled_.notify_all();
}

}  // namespace bench
