/*
 * Turns three text settings into one HeadlessSettings. Values are compared exactly, case included,
 * and an empty one counts as unset. A value that is not understood leaves its field at the default
 * and adds a line to `problems`.
 */
#include "platform/headless_settings.h"

#include "platform/settings.h"

namespace platform {

HeadlessSettings ReadHeadlessSettings() {
  HeadlessSettings settings;
  auto problem = [&](const char* name, const std::string& value, const char* instead) {
    settings.problems.push_back(std::string(name) + "=" + value + " is not understood; " + instead);
  };

  const std::string enabled = Setting(kHeadlessSetting, "");
  // "true" is not accepted: it is reported and `enabled` stays false.
  if (enabled == "1")
    settings.enabled = true;
  else if (!enabled.empty() && enabled != "0")
    problem(kHeadlessSetting, enabled, "the window is shown (use 1 or 0)");

  const std::string firewall = Setting(kHeadlessFirewallSetting, "");
  if (firewall == "yes")
    settings.addFirewallRule = true;
  else if (!firewall.empty() && firewall != "no")
    problem(kHeadlessFirewallSetting, firewall, "the answer is no (use yes or no)");

  const std::string folder = Setting(kHeadlessFolderSetting, "");
  // `folder` therefore ends up empty or as one of these two words.
  if (folder == "user_install" || folder == "portable")
    settings.folder = folder;
  else if (!folder.empty())
    problem(kHeadlessFolderSetting, folder,
            "the first folder offered is chosen (use user_install or portable)");
  return settings;
}

}  // namespace platform
