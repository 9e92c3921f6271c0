#include "tests/support/closed_port.h"

#include <netinet/in.h>
#include <sys/socket.h>

unsigned short ClosedPort() {
  // Without SO_REUSEADDR: no other socket can bind the port while this one holds it.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  unsigned short port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  // The descriptor is left open on purpose: it holds the port for the rest of the process.
  return port;
}
