/*
 * Answers firewall questions from a file-backed store, logging the step names of the Windows
 * build. init opens the store into profile_, which the other methods need. addApp asks
 * isAppEnabled first, adds an entry only when none is enabled, then asks again to confirm.
 */
#include "system/windows_firewall_manager.h"

#include "diagnostics/log_record.h"

using platform::Failed;
using platform::HRESULT;

WindowsFirewallManager::WindowsFirewallManager() = default;

WindowsFirewallManager::~WindowsFirewallManager() = default;

HRESULT WindowsFirewallManager::init() {
  // Dropped first, so that a failed reopening cannot leave the earlier store in use.
  profile_.reset();
  // Creating the manager and reading the current profile cannot fail apart from the policy
  // itself; an unusable store is what a stopped firewall service reports for the local policy.
  const HRESULT result =
      platform::FirewallStore::Open(platform::FirewallStore::ConfiguredPath(), &profile_);
  if (Failed(result))
    LOG_ERROR("WindowsFirewallManager::init") << "get_LocalPolicy failed: " << result;
  return result;
}

HRESULT WindowsFirewallManager::isAppEnabled(const boost::filesystem::path& path, bool& enabled) {
  enabled = false;
  if (!profile_) {
    LOG_ERROR("WindowsFirewallManager::isAppEnabled")
        << "get_AuthorizedApplications failed: " << platform::kEPointer;
    return platform::kEPointer;
  }
  platform::AuthorizedApplication application;
  // Every failed lookup counts as unlisted, whatever its cause, so addApp goes on to add the
  // entry.
  if (Failed(profile_->item(path.string(), &application)))
    return platform::kSOk;  // not listed
  enabled = application.enabled;
  return platform::kSOk;
}

HRESULT WindowsFirewallManager::addApp(const boost::filesystem::path& path,
                                       const std::string& name) {
  bool enabled = false;
  HRESULT result = isAppEnabled(path, enabled);
  // Without an open profile the lookup fails, so profile_ is set past this check.
  if (Failed(result)) {
    LOG_ERROR("WindowsFirewallManager::addApp") << "WindowsFirewallAppIsEnabled failed: " << result;
    return result;
  }
  // Comes before the name check: an empty name is no error for an entry already enabled.
  if (enabled)
    return result;

  if (name.empty()) {
    LOG_ERROR("WindowsFirewallManager::addApp")
        << "SysAllocString failed: " << platform::kEOutOfMemory;
    return platform::kEOutOfMemory;
  }
  result = profile_->add({path.string(), name, /*enabled=*/true});
  if (Failed(result)) {
    LOG_ERROR("WindowsFirewallManager::addApp") << "Add failed: " << result;
    return result;
  }

  result = isAppEnabled(path, enabled);
  if (Failed(result)) {
    LOG_ERROR("WindowsFirewallManager::addApp") << "WindowsFirewallAppIsEnabled failed: " << result;
    return result;
  }
  if (!enabled) {
    LOG_ERROR("WindowsFirewallManager::addApp")
        << "Could not enable firewall application exception, try running as administrator.";
  }
  return result;
}
