#ifndef UPDATER_STATE_ERROR_STATE_EVENTS_H_
#define UPDATER_STATE_ERROR_STATE_EVENTS_H_

namespace updater::states {

// Events of ErrorState.
enum class ErrorStateEvents : int {
  ErrorRaised = 0,  // setError
};

}  // namespace updater::states

#endif  // UPDATER_STATE_ERROR_STATE_EVENTS_H_
