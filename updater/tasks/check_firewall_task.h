#ifndef UPDATER_TASKS_CHECK_FIREWALL_TASK_H_
#define UPDATER_TASKS_CHECK_FIREWALL_TASK_H_

#include "runtime/task_base.h"
#include "updater/tasks/updater_window_interface.h"

namespace updater::tasks {

// Opens the run: when the firewall exceptions exist, or the firewall cannot be asked, goes on with
// the folder step; otherwise shows the firewall screen. Runs on a pool worker.
class CheckFirewallTask : public TaskBase {
 public:
  explicit CheckFirewallTask(UpdaterWindowInterface* window) : window_(window) {}

  bool process() override;

 private:
  UpdaterWindowInterface* window_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_CHECK_FIREWALL_TASK_H_
