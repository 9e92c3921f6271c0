#include "platform/proxy_settings.h"

#include <cstdlib>

namespace platform {
namespace {

// The first of `names` that is set, empty values included: an empty variable still counts as the
// user's choice, as it does for curl and wget.
bool FirstSet(const char* const* names, int count, std::string* value) {
  for (int i = 0; i < count; ++i) {
    if (const char* text = std::getenv(names[i])) {
      *value = text;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ProxyConfigForCurrentUser(ProxyConfig* config, int* error) {
  static const char* const kProxyNames[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  static const char* const kBypassNames[] = {"no_proxy", "NO_PROXY"};
  *config = ProxyConfig();
  config->hasProxy = FirstSet(kProxyNames, 4, &config->proxy);
  config->hasProxyBypass = FirstSet(kBypassNames, 2, &config->proxyBypass);
  if (!config->hasProxy && !config->hasProxyBypass) {
    *error = kProxyConfigNotFound;
    return false;
  }
  *error = 0;
  return true;
}

}  // namespace platform
