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
};

}  // namespace updater::states

#endif  // UPDATER_SCREENS_LOADING_STATE_H_
