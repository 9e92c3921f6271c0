#include "tests/support/closed_port.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace {

#if defined(_WIN32)
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
// SO_EXCLUSIVEADDRUSE: no other socket can bind the port while this one holds it (Windows would
// otherwise let a socket with SO_REUSEADDR take it).
Socket NewSocket() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started)
    return INVALID_SOCKET;
  const Socket fd = socket(AF_INET, SOCK_STREAM, 0);
  const BOOL exclusive = TRUE;
  if (fd != INVALID_SOCKET)
    setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof(exclusive));
  return fd;
}
#else
using Socket = int;
const Socket kNoSocket = -1;
// Without SO_REUSEADDR: no other socket can bind the port while this one holds it.
Socket NewSocket() {
  return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
#endif

// A socket bound to a port of its own on 127.0.0.1, or an invalid one; `port` gets the port.
Socket BoundLoopbackSocket(unsigned short& port) {
  const Socket fd = NewSocket();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  port = 0;
  if (fd != kNoSocket && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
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
  const Socket fd = BoundLoopbackSocket(port);
  // Left open and never accepted from, as ClosedPort's.
  if (fd == kNoSocket || port == 0 || listen(fd, 64) != 0)
    return 0;
  return port;
}
