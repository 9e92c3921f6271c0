#ifndef SYSTEM_WINDOWS_FIREWALL_MANAGER_H_
#define SYSTEM_WINDOWS_FIREWALL_MANAGER_H_

#include <string>

#include <boost/filesystem/path.hpp>

#include "platform/hresult.h"

#if defined(_WIN32)
#include "system/scoped_com_ptr_win.h"
struct INetFwProfile;
#else
#include <memory>

#include "platform/firewall_store.h"
#endif

// The firewall's current profile and its authorised applications: the Windows Firewall's COM
// objects on Windows, the file-backed store elsewhere. Lives for one check or one addition. One
// thread, which has run COMInitializer::init. Every failure is logged here, once, with the step
// that failed.
class WindowsFirewallManager {
 public:
  WindowsFirewallManager();
  ~WindowsFirewallManager();

  WindowsFirewallManager(const WindowsFirewallManager&) = delete;
  WindowsFirewallManager& operator=(const WindowsFirewallManager&) = delete;

  // Opens the current profile, replacing one opened before. On Windows the failing step is logged
  // as "CoCreateInstance", "get_LocalPolicy" or "get_CurrentProfile"; the store fails only in the
  // place of the policy, with kFirewallServiceUnavailable.
  platform::HRESULT init();

  // `enabled` becomes true when `path` is listed and enabled. An unlisted path is a success with
  // `enabled` false. Without an open profile: kEPointer.
  platform::HRESULT isAppEnabled(const boost::filesystem::path& path, bool& enabled);

  // Makes sure `path` is listed and enabled under `name`; an enabled entry is left untouched. An
  // entry that stays disabled after the addition is logged and still a success. `name` is UTF-8;
  // an empty name fails with kEOutOfMemory, and on Windows so does one that is not UTF-8.
  platform::HRESULT addApp(const boost::filesystem::path& path, const std::string& name);

 private:
#if defined(_WIN32)
  ScopedComPtr<INetFwProfile> profile_;
#else
  std::unique_ptr<platform::FirewallStore> profile_;
#endif
};

#endif  // SYSTEM_WINDOWS_FIREWALL_MANAGER_H_
