/*
 * Adds or checks the firewall exceptions of two programs, the running updater and the player under
 * the program folder. Each function sets up its own manager, then handles the updater before the
 * player and stops at the first failure, which it logs and returns.
 */
#include "system/firewall.h"

#include <boost/filesystem/path.hpp>

#include "app/core/folders.h"
#include "diagnostics/log_record.h"
#include "platform/path_text.h"
#include "system/windows_firewall_manager.h"

using platform::Failed;
using platform::HRESULT;

// The paths go to the manager as paths, in the system's own encoding (UTF-16 on Windows), so that
// no conversion stands between the executable's name and its exception.

HRESULT OpenFirewall() {
  WindowsFirewallManager manager;
  HRESULT result = manager.init();
  if (Failed(result)) {
    LOG_ERROR("OpenFirewall") << "WindowsFirewallManager failed: " << result;
    return result;
  }
  const boost::filesystem::path updater = GetExecutablePath();
  result = manager.addApp(updater, kUpdaterExceptionName);
  if (Failed(result)) {
    LOG_ERROR("OpenFirewall") << "WindowsFirewallAddApp failed: " << result << " "
                              << platform::PathText(updater);
    return result;
  }
  const boost::filesystem::path player = GetPlayerPath(GetProgramFolder());
  // The updater's exception is already in place here and is not taken back if this call fails; the
  // caller then gets the player's failure as the result.
  result = manager.addApp(player, kPlayerExceptionName);
  if (Failed(result)) {
    LOG_ERROR("OpenFirewall") << "WindowsFirewallAddApp failed: " << result << " "
                              << platform::PathText(player);
  }
  return result;
}

HRESULT CheckFirewall(bool& enabled) {
  // Cleared first, so that each early return below leaves the caller with false.
  enabled = false;
  WindowsFirewallManager manager;
  HRESULT result = manager.init();
  if (Failed(result)) {
    LOG_ERROR("CheckFirewall") << "WindowsFirewallManager failed: " << result;
    return result;
  }
  const boost::filesystem::path updater = GetExecutablePath();
  bool updater_enabled = false;
  result = manager.isAppEnabled(updater, updater_enabled);
  if (Failed(result)) {
    LOG_ERROR("CheckFirewall") << "isAppEnabled failed: " << result << " "
                               << platform::PathText(updater);
    return result;
  }
  // One missing exception settles the answer, so the player is not looked up. The result is still
  // a success: false in `enabled` with a success code means the firewall was asked and said no.
  if (!updater_enabled)
    return result;
  const boost::filesystem::path player = GetPlayerPath(GetProgramFolder());
  bool player_enabled = false;
  result = manager.isAppEnabled(player, player_enabled);
  if (Failed(result)) {
    LOG_ERROR("CheckFirewall") << "isAppEnabled failed: " << result << " "
                               << platform::PathText(player);
    return result;
  }
  enabled = player_enabled;
  return result;
}
