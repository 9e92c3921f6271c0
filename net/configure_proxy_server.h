#ifndef NET_CONFIGURE_PROXY_SERVER_H_
#define NET_CONFIGURE_PROXY_SERVER_H_

typedef void CURL;

// Sets the handle's proxy from the user's proxy settings (platform/proxy_settings.h): the proxy
// string as given, unless it or the bypass list is ":" or "::". Otherwise, and when there are no
// settings, the handle goes direct. The bypass list is never applied. Thread of the handle.
void ConfigureProxyServer(CURL* handle);

#endif  // NET_CONFIGURE_PROXY_SERVER_H_
