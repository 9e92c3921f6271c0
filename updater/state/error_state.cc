/*
 * Stores the message and raises the event under one hold of stateLock, so a listener calling
 * getError reads the message just set.
 */
#include "updater/state/error_state.h"

namespace updater::states {

void ErrorState::setError(const std::string& message) {
  std::lock_guard<std::recursive_mutex> lock(stateLock);
  message_ = message;
  notify(ErrorStateEvents::ErrorRaised);
}

std::string ErrorState::getError() {
  std::lock_guard<std::recursive_mutex> lock(stateLock);
  return message_;
}

}  // namespace updater::states
