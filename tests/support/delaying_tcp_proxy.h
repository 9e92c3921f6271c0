#ifndef TESTS_SUPPORT_DELAYING_TCP_PROXY_H_
#define TESTS_SUPPORT_DELAYING_TCP_PROXY_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A TCP forwarder on 127.0.0.1 for tests: every connection it accepts is passed on, byte for byte,
// to 127.0.0.1:<target port>, so TLS goes through untouched and the client still checks the
// server's own certificate. Several proxies in front of one HTTPS test server act as mirrors that
// answer at different speeds, or not at all. Runs one thread of its own from construction to
// destruction; destruction closes every connection. Any thread.
class DelayingTcpProxy {
 public:
  enum class Mode {
    // waits `delay` after accepting, and then until `forwardWhen` holds when one is given, then
    // connects to the target and forwards
    kForward,
    kStall,  // accepts and holds the connection, never forwarding or answering anything
  };

  // Listens on a free port. `forwardWhen` is asked on the proxy's thread, every 5 ms while a
  // connection waits for it, so that a mirror can be made to answer only after some event (for
  // example another proxy's endedConnections()).
  DelayingTcpProxy(uint16_t targetPort,
                   Mode mode,
                   std::chrono::milliseconds delay = std::chrono::milliseconds(0),
                   std::function<bool()> forwardWhen = {});
  ~DelayingTcpProxy();

  DelayingTcpProxy(const DelayingTcpProxy&) = delete;
  DelayingTcpProxy& operator=(const DelayingTcpProxy&) = delete;

  uint16_t port() const;
  // "https://127.0.0.1:<port>" followed by `target`.
  std::string url(const std::string& target) const;
  // Connections accepted so far.
  int acceptedConnections() const;
  // Forwarded connections whose client has ended its side (or failed) so far. Any thread.
  int endedConnections() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

#endif  // TESTS_SUPPORT_DELAYING_TCP_PROXY_H_
