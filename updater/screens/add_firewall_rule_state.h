#ifndef UPDATER_SCREENS_ADD_FIREWALL_RULE_STATE_H_
#define UPDATER_SCREENS_ADD_FIREWALL_RULE_STATE_H_

#include <memory>
#include <vector>

#include "gui/button.h"
#include "updater/screens/window_state_base.h"

namespace updater::states {

// The firewall question. "Yes" starts the elevated copy that adds the exceptions and then goes on
// to the folder step; "No" goes on to the folder step at once. Threads: as WindowStateBase; the
// buttons' tasks run inline on the thread that delivered the click or key (the main thread).
class AddFirewallRuleState final : public WindowStateBase {
 public:
  explicit AddFirewallRuleState(UpdaterWindow* window);

  const char* screenName() const override { return "firewall"; }

  // "Yes", then "No".
  std::vector<std::shared_ptr<Button>> buttons;

 protected:
  void collectWidgets(std::vector<Widget*>& widgets) override;
};

}  // namespace updater::states

#endif  // UPDATER_SCREENS_ADD_FIREWALL_RULE_STATE_H_
