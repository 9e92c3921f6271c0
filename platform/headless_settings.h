#ifndef PLATFORM_HEADLESS_SETTINGS_H_
#define PLATFORM_HEADLESS_SETTINGS_H_

#include <string>
#include <vector>

namespace platform {

// The run without a window, for unattended installs: environment settings only (nothing reaches
// the command line, which is passed on to the player).
inline constexpr char kHeadlessSetting[] = "CORVANTA_HEADLESS";
inline constexpr char kHeadlessFirewallSetting[] = "CORVANTA_HEADLESS_FIREWALL";
inline constexpr char kHeadlessFolderSetting[] = "CORVANTA_HEADLESS_FOLDER";

struct HeadlessSettings {
  // CORVANTA_HEADLESS=1; unset, empty or "0" keeps the window.
  bool enabled = false;
  // The firewall question's answer: CORVANTA_HEADLESS_FIREWALL=yes or no (the default).
  bool addFirewallRule = false;
  // The folder question's answer: CORVANTA_HEADLESS_FOLDER=user_install or portable; empty for
  // the first folder offered.
  std::string folder;
  // One line for each value that was not understood, naming the setting and what is used instead.
  std::vector<std::string> problems;
};

// Reads the three settings from the environment. Any thread.
HeadlessSettings ReadHeadlessSettings();

}  // namespace platform

#endif  // PLATFORM_HEADLESS_SETTINGS_H_
