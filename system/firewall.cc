#include "system/firewall.h"

#include <string>

#include "app/core/folders.h"
#include "diagnostics/log_record.h"
#include "system/windows_firewall_manager.h"

using platform::Failed;
using platform::HRESULT;

namespace {

std::string UpdaterPath() {
  return GetExecutablePath().string();
}

std::string PlayerPath() {
  return GetPlayerPath(GetProgramFolder()).string();
}

}  // namespace

HRESULT OpenFirewall() {
  WindowsFirewallManager manager;
  HRESULT result = manager.init();
  if (Failed(result)) {
    LOG_ERROR("OpenFirewall") << "WindowsFirewallManager failed: " << result;
    return result;
  }
  const std::string updater = UpdaterPath();
  result = manager.addApp(updater, kUpdaterExceptionName);
  if (Failed(result)) {
    LOG_ERROR("OpenFirewall") << "WindowsFirewallAddApp failed: " << result << " " << updater;
    return result;
  }
  const std::string player = PlayerPath();
  result = manager.addApp(player, kPlayerExceptionName);
  if (Failed(result))
    LOG_ERROR("OpenFirewall") << "WindowsFirewallAddApp failed: " << result << " " << player;
  return result;
}

HRESULT CheckFirewall(bool& enabled) {
  enabled = false;
  WindowsFirewallManager manager;
  HRESULT result = manager.init();
  if (Failed(result)) {
    LOG_ERROR("CheckFirewall") << "WindowsFirewallManager failed: " << result;
    return result;
  }
  const std::string updater = UpdaterPath();
  bool updater_enabled = false;
  result = manager.isAppEnabled(updater, updater_enabled);
  if (Failed(result)) {
    LOG_ERROR("CheckFirewall") << "isAppEnabled failed: " << result << " " << updater;
    return result;
  }
  if (!updater_enabled)
    return result;
  const std::string player = PlayerPath();
  bool player_enabled = false;
  result = manager.isAppEnabled(player, player_enabled);
  if (Failed(result)) {
    LOG_ERROR("CheckFirewall") << "isAppEnabled failed: " << result << " " << player;
    return result;
  }
  enabled = player_enabled;
  return result;
}
