#ifndef UPDATER_TASKS_START_ADD_FIREWALL_RULE_H_
#define UPDATER_TASKS_START_ADD_FIREWALL_RULE_H_

#include "runtime/task_base.h"

namespace updater::tasks {

// Starts an elevated copy of this program in firewall mode and does not wait for it. Succeeds
// whatever the start did, so the run goes on. Any thread (a button runs it on the GUI thread).
class StartAddFirewallRule : public TaskBase {
 public:
  bool process() override;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_START_ADD_FIREWALL_RULE_H_
