#ifndef SYSTEM_WINDOWS_FIREWALL_MANAGER_H_
#define SYSTEM_WINDOWS_FIREWALL_MANAGER_H_

#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "platform/firewall_store.h"
#include "platform/hresult.h"

// The firewall's current profile and its authorised applications. Lives for one check or one
// addition. One thread, which has run COMInitializer::init. Every failure is logged here, once,
// with the step that failed.
class WindowsFirewallManager {
 public:
  WindowsFirewallManager();
  ~WindowsFirewallManager();

  WindowsFirewallManager(const WindowsFirewallManager&) = delete;
  WindowsFirewallManager& operator=(const WindowsFirewallManager&) = delete;

  // Opens the current profile, replacing one opened before. Fails with
  // kFirewallServiceUnavailable when the firewall cannot be asked.
  platform::HRESULT init();

  // `enabled` becomes true when `path` is listed and enabled. An unlisted path is a success with
  // `enabled` false. Without an open profile: kEPointer.
  platform::HRESULT isAppEnabled(const boost::filesystem::path& path, bool& enabled);

  // Makes sure `path` is listed and enabled under `name`; an enabled entry is left untouched. An
  // entry that stays disabled after the addition is logged and still a success. An empty `name`
  // fails with kEOutOfMemory.
  platform::HRESULT addApp(const boost::filesystem::path& path, const std::string& name);

 private:
  std::unique_ptr<platform::FirewallStore> profile_;
};

#endif  // SYSTEM_WINDOWS_FIREWALL_MANAGER_H_
