#ifndef SYSTEM_WINDOWS_FIREWALL_MANAGER_H_
#define SYSTEM_WINDOWS_FIREWALL_MANAGER_H_

#include <memory>
#include <string>

#include "platform/firewall_store.h"

// The firewall's current profile and its authorised applications. Lives for one check or one
// addition. One thread, which has run COMInitializer::init. Every failure is logged here.
class WindowsFirewallManager {
 public:
  WindowsFirewallManager();
  ~WindowsFirewallManager();

  WindowsFirewallManager(const WindowsFirewallManager&) = delete;
  WindowsFirewallManager& operator=(const WindowsFirewallManager&) = delete;

  // Opens the current profile. Fails with kFirewallServiceUnavailable when the firewall cannot
  // be asked.
  platform::HRESULT init();

  // `enabled` becomes true when `path` is listed and enabled. An unlisted path is a success with
  // `enabled` false.
  platform::HRESULT isAppEnabled(const std::string& path, bool& enabled);

  // Makes sure `path` is listed and enabled under `name`; an enabled entry is left untouched.
  platform::HRESULT addApp(const std::string& path, const std::string& name);

 private:
  std::unique_ptr<platform::FirewallStore> profile_;
};

#endif  // SYSTEM_WINDOWS_FIREWALL_MANAGER_H_
