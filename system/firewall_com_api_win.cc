/*
 * Routes COM object creation and BSTR handling to the system's functions, or to a replacement held
 * in one process-wide pointer that Current reads on each call and ReplaceForTesting swaps.
 */
#include "system/firewall_com_api_win.h"

#include <utility>

namespace {

class SystemFirewallComApi final : public FirewallComApi {
 public:
  HRESULT createInstance(REFCLSID clsid,
                         IUnknown* outer,
                         DWORD context,
                         REFIID iid,
                         void** object) override {
    return CoCreateInstance(clsid, outer, context, iid, object);
  }
  BSTR allocString(const OLECHAR* text) override { return SysAllocString(text); }
  void freeString(BSTR text) override { SysFreeString(text); }
};

// Borrowed, never deleted here: a replacement must stay alive until it is swapped out.
FirewallComApi* replacement = nullptr;

}  // namespace

FirewallComApi& FirewallComApi::Current() {
  static SystemFirewallComApi system_api;
  return replacement ? *replacement : system_api;
}

FirewallComApi* FirewallComApi::ReplaceForTesting(FirewallComApi* api) {
  return std::exchange(replacement, api);
}
