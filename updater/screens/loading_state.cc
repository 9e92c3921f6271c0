/*
 * Fills the first screen with the logo and a fixed text, without any buttons.
 */
#include "updater/screens/loading_state.h"

#include "updater/screens/updater_window.h"
#include "updater/tasks/screen_texts.h"

namespace updater::states {

LoadingState::LoadingState(UpdaterWindow* window) : WindowStateBase(window) {
  showLogo();
  setMessage(tasks::kLoadingText);
}

}  // namespace updater::states
