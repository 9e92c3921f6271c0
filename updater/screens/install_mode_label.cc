/*
 * Maps an install choice's key to its button's look through a fixed table.
 */
#include "updater/screens/install_mode_label.h"

#include <map>

#include "gui/atlas_regions.h"
#include "updater/tasks/install_folder_keys.h"

namespace updater::states {

InstallModeLabel InstallModeLabelFor(const std::string& key) {
  // Built once, on the first call; callers get copies, so they cannot alter the table.
  static const std::map<std::string, InstallModeLabel> kLabels = {
      {tasks::kUserInstallKey, {"Install", kUpdaterInstallIcon, 18}},
      {tasks::kPortableKey, {"Run Only", kUpdaterRunIcon, 10}},
  };
  const auto found = kLabels.find(key);
  return found == kLabels.end() ? InstallModeLabel{} : found->second;
}

}  // namespace updater::states
