#ifndef UPDATER_STATE_ERROR_STATE_H_
#define UPDATER_STATE_ERROR_STATE_H_

#include <string>

#include "updater/state/error_state_events.h"
#include "updater/state/observable_state.h"

namespace updater::states {

// The workflow's one error message. Any thread.
class ErrorState : public ObservableState<ErrorStateEvents> {
 public:
  // Stores the message and emits ErrorRaised.
  void setError(const std::string& message);
  std::string getError();

 private:
  std::string message_;
};

}  // namespace updater::states

#endif  // UPDATER_STATE_ERROR_STATE_H_
