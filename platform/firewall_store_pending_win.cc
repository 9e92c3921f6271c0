// The firewall on Windows until system/ speaks to the Windows Firewall itself (the build's
// CORVANTA_WINDOWS_FIREWALL_PENDING, which removes this file when lifted): the firewall cannot be
// asked. The check then lets the player through (as for a stopped firewall service) and firewall
// mode logs the failure; nothing is stored anywhere.

#include "platform/firewall_store.h"

#include "platform/built_in_settings.h"
#include "platform/settings.h"

namespace platform {

HRESULT InitializeFirewallThread() {
  return kSOk;
}

void UninitializeFirewallThread() {}

boost::filesystem::path FirewallStore::ConfiguredPath() {
  return boost::filesystem::path(Setting(kFirewallStoreSetting, kBuiltInFirewallStore));
}

HRESULT FirewallStore::Open(const boost::filesystem::path&, std::unique_ptr<FirewallStore>* store) {
  store->reset();
  return kFirewallServiceUnavailable;
}

HRESULT FirewallStore::item(const std::string&, AuthorizedApplication*) const {
  return kEntryNotFound;
}

HRESULT FirewallStore::add(const AuthorizedApplication&) {
  return kFirewallServiceUnavailable;
}

}  // namespace platform
