#include "updater/tasks/check_firewall_task.h"

#include <memory>

#include "system/com_initializer.h"
#include "system/firewall.h"
#include "updater/tasks/start_check_working_folder_task.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

bool CheckFirewallTask::process() {
  COMInitializer com;
  com.init();
  bool enabled = false;
  const platform::HRESULT status = CheckFirewall(enabled);
  // A firewall that cannot be asked counts as one that lets the player through.
  if (enabled || status < 0)
    window_->model().pool().post(std::make_shared<StartCheckWorkingFolderTask>(window_));
  else
    window_->showScreen(Screen::kFirewall);
  return true;
}

}  // namespace updater::tasks
