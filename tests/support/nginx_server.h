#ifndef TESTS_SUPPORT_NGINX_SERVER_H_
#define TESTS_SUPPORT_NGINX_SERVER_H_

#include <cstdint>
#include <memory>
#include <string>

#include <sys/types.h>

// Debian's nginx in the foreground, as one process of the test's own, serving a releases folder's
// store below /files with the configuration the service's README gives operators (ETag the
// SHA-256, immutable caching, nginx's own byte ranges). Linux only. Ends with the object, or with
// the test process.
class NginxServer {
 public:
  static constexpr char kProgram[] = "/usr/sbin/nginx";

  // Plain HTTP on the Unix socket `folder`/nginx.sock. Null (with the reason in `error`) when it
  // does not listen within 30 s.
  static std::unique_ptr<NginxServer> OnUnixSocket(const std::string& folder,
                                                   const std::string& releases,
                                                   std::string* error);
  // HTTPS with `cert` and `key` on a port of 127.0.0.1 that the test binds and listens on itself,
  // and hands to nginx as an inherited socket (its NGINX variable): no other program can take the
  // port between its choice and nginx's start.
  static std::unique_ptr<NginxServer> OnTlsPort(const std::string& folder,
                                                const std::string& releases,
                                                const std::string& cert,
                                                const std::string& key,
                                                std::string* error);
  ~NginxServer();

  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  const std::string& socket() const { return socket_; }
  uint16_t port() const { return port_; }

 private:
  NginxServer() = default;
  // Writes the configuration with `listen` (the directive's arguments) and starts nginx; true once
  // it listens, false when it ended first.
  // `inherited`: a listening socket nginx takes for `listen`, or -1.
  bool start(const std::string& folder,
             const std::string& releases,
             const std::string& listen,
             const std::string& tls,
             int inherited,
             std::string* error);
  bool listening() const;

  std::string socket_;
  std::string pidFile_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

#endif  // TESTS_SUPPORT_NGINX_SERVER_H_
