#ifndef UPDATER_SCREENS_SELECT_WORKING_DIR_STATE_H_
#define UPDATER_SCREENS_SELECT_WORKING_DIR_STATE_H_

#include <memory>
#include <string>
#include <vector>

#include "gui/button.h"
#include "gui/static.h"
#include "updater/screens/window_state_base.h"

namespace updater::states {

// The install-folder question: one button per usable candidate folder, in the order the update
// state offers them ("Install" for the per-user folder before "Run Only" for the program folder),
// each choosing its folder and going on to the update. Without a usable folder it says so and
// offers nothing: the window's close button ends the program. Threads: as WindowStateBase.
class SelectWorkingDirState final : public WindowStateBase {
 public:
  // `offered`: the keys of the usable folders, as the update state gives them
  // (getUsableFolders), read by the caller before it takes the GUI lock to make the screen.
  SelectWorkingDirState(UpdaterWindow* window, const std::vector<std::string>& offered);

  const char* screenName() const override { return "folder"; }

  std::shared_ptr<Static> noChoiceText;
  std::vector<std::shared_ptr<Button>> buttons;

 protected:
  void collectWidgets(std::vector<Widget*>& widgets) override;
};

}  // namespace updater::states

#endif  // UPDATER_SCREENS_SELECT_WORKING_DIR_STATE_H_
