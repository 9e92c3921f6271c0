#ifndef UPDATER_SCREENS_LOADING_STATE_H_
#define UPDATER_SCREENS_LOADING_STATE_H_

#include "updater/screens/window_state_base.h"

namespace updater::states {

// The first screen: the wordmark and "Loading...", while the firewall and folder checks run.
// Threads: as WindowStateBase.
class LoadingState final : public WindowStateBase {
 public:
  explicit LoadingState(UpdaterWindow* window);

  const char* screenName() const override { return "loading"; }

  // The checks may be done before the first frame (Windows' firewall answers at once): a screen
  // drawn for one frame is never seen, so this one stays that long.
  static constexpr double kMinimumShowSeconds = 0.5;

 protected:
  double minimumShowSeconds() const override { return kMinimumShowSeconds; }
};

}  // namespace updater::states

#endif  // UPDATER_SCREENS_LOADING_STATE_H_
