#include "platform/proxy_settings.h"

#include <windows.h>

#include <winhttp.h>

#include "platform/utf16_win.h"

namespace platform {

namespace {

// Takes a string WinHTTP allocated: copies it out (when present) and frees it with GlobalFree.
bool TakeString(LPWSTR text, std::string* out, bool ansi) {
  if (!text)
    return false;
  if (ansi) {
    // libcurl takes the proxy as the system's narrow text.
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length > 1) {
      out->resize(static_cast<size_t>(length));
      WideCharToMultiByte(CP_ACP, 0, text, -1, out->data(), length, nullptr, nullptr);
      out->resize(static_cast<size_t>(length - 1));
    }
  } else {
    *out = Utf8Of(text);
  }
  GlobalFree(text);
  return true;
}

}  // namespace

bool ProxyConfigForCurrentUser(ProxyConfig* config, int* error) {
  *config = ProxyConfig();
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&settings)) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  config->autoDetect = settings.fAutoDetect != FALSE;
  config->hasAutoConfigUrl =
      TakeString(settings.lpszAutoConfigUrl, &config->autoConfigUrl, /*ansi=*/false);
  config->hasProxy = TakeString(settings.lpszProxy, &config->proxy, /*ansi=*/true);
  config->hasProxyBypass =
      TakeString(settings.lpszProxyBypass, &config->proxyBypass, /*ansi=*/false);
  *error = 0;
  return true;
}

}  // namespace platform
