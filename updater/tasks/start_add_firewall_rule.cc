/*
 * Launches this program's own executable again with the argument "--firewall".
 */
#include "updater/tasks/start_add_firewall_rule.h"

#include "app/core/folders.h"
#include "system/process_command.h"
#include "system/process_launch.h"

namespace updater::tasks {

bool StartAddFirewallRule::process() {
  ProcessCommand command;
  command.executable = GetExecutablePath();
  command.arguments = {"--firewall"};
  platform::ProcessInformation information;
  // The outcome is not looked at, so a failed start leaves no trace here.
  createHProcess(&information, command, true);
  return true;
}

}  // namespace updater::tasks
