#ifndef UPDATER_SCREENS_ERROR_WINDOW_STATE_H_
#define UPDATER_SCREENS_ERROR_WINDOW_STATE_H_

#include <memory>
#include <string>
#include <vector>

#include "gui/button.h"
#include "updater/screens/window_state_base.h"

namespace updater::states {

// The end of a failed run: the error state's message and an "Exit" button that ends the process.
// Threads: as WindowStateBase.
class ErrorWindowState final : public WindowStateBase {
 public:
  ErrorWindowState(UpdaterWindow* window, const std::string& messageText);

  const char* screenName() const override { return "error"; }

  std::shared_ptr<Button> button;

 protected:
  void collectWidgets(std::vector<Widget*>& widgets) override;
};

}  // namespace updater::states

#endif  // UPDATER_SCREENS_ERROR_WINDOW_STATE_H_
