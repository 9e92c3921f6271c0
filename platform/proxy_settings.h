#ifndef PLATFORM_PROXY_SETTINGS_H_
#define PLATFORM_PROXY_SETTINGS_H_

#include <string>

namespace platform {

// The current user's proxy configuration, as the desktop's proxy settings give it. Each text is
// present only when its flag says so. The proxy is in the narrow text libcurl takes (on Windows
// the ANSI code page); the other texts are UTF-8.
struct ProxyConfig {
  bool autoDetect = false;
  bool hasAutoConfigUrl = false;
  std::string autoConfigUrl;
  bool hasProxy = false;
  std::string proxy;
  bool hasProxyBypass = false;
  std::string proxyBypass;
};

// The error code of "no proxy configuration exists for this user" (ERROR_FILE_NOT_FOUND).
inline constexpr int kProxyConfigNotFound = 2;

// Reads the proxy configuration. Windows: the Internet Explorer settings of the current user
// (WinHttpGetIEProxyConfigForCurrentUser); false with `*error` = GetLastError, which is
// kProxyConfigNotFound when the user has none. Linux: the proxy from the first set of
// `https_proxy`, `HTTPS_PROXY`, `all_proxy`, `ALL_PROXY`; the bypass list from `no_proxy` or
// `NO_PROXY`; no automatic configuration; false with `*error` = kProxyConfigNotFound when none of
// these variables is set. Any thread.
bool ProxyConfigForCurrentUser(ProxyConfig* config, int* error);

}  // namespace platform

#endif  // PLATFORM_PROXY_SETTINGS_H_
