#ifndef UPDATER_SCREENS_INSTALL_MODE_LABEL_H_
#define UPDATER_SCREENS_INSTALL_MODE_LABEL_H_

#include <string>

#include "gui/player_gui_constants.h"

namespace updater::states {

// How the folder screen offers one install choice: the button's caption, its icon in the
// "updater" atlas and the pixels between icon and caption.
struct InstallModeLabel {
  std::string label;
  AtlasRegion icon{0, 0, 0, 0};
  int gap = 0;
};

// The entry for a choice key ("user_install": "Install"; "portable": "Run Only"); an unknown key
// gets an empty entry.
InstallModeLabel InstallModeLabelFor(const std::string& key);

}  // namespace updater::states

#endif  // UPDATER_SCREENS_INSTALL_MODE_LABEL_H_
