#include "net/configure_proxy_server.h"

#include <curl/curl.h>

#include <string>

#include "diagnostics/log_record.h"
#include "platform/proxy_settings.h"

namespace {

bool IsPlaceholder(const std::string& text) {
  return text == ":" || text == "::";
}

}  // namespace

void ConfigureProxyServer(CURL* handle) {
  // libcurl reads https_proxy, all_proxy and no_proxy by itself when no proxy is set on the
  // handle; on Linux those are the very settings decided on here, so the decision is always set
  // explicitly: "" for CURLOPT_PROXY means direct, "" for CURLOPT_NOPROXY means no bypass list.
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "");

  platform::ProxyConfig config;
  int error = 0;
  if (!platform::ProxyConfigForCurrentUser(&config, &error)) {
    if (error != platform::kProxyConfigNotFound)
      LOG_ERROR("ConfigureProxyServer") << "failed to get IE configuration";
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    return;
  }
  // The bypass list, the automatic-configuration URL and auto-detection are read but not applied.
  const bool use_proxy = config.hasProxy && !IsPlaceholder(config.proxy) &&
                         !(config.hasProxyBypass && IsPlaceholder(config.proxyBypass));
  curl_easy_setopt(handle, CURLOPT_PROXY, use_proxy ? config.proxy.c_str() : "");
}
