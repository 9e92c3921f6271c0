#include "tests/support/closed_port.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// A socket bound to a port of its own on 127.0.0.1, or -1; `port` gets the port.
int BoundLoopbackSocket(unsigned short& port) {
  // Without SO_REUSEADDR: no other socket can bind the port while this one holds it.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

unsigned short ClosedPort() {
  unsigned short port = 0;
  // The descriptor is left open on purpose: it holds the port for the rest of the process.
  BoundLoopbackSocket(port);
  return port;
}

unsigned short SilentPort() {
  unsigned short port = 0;
  const int fd = BoundLoopbackSocket(port);
  // Left open and never accepted from, as ClosedPort's.
  if (fd < 0 || port == 0 || listen(fd, 64) != 0)
    return 0;
  return port;
}
