#include "platform/connection_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

SocketHandle OpenConnectionSocket(int family, int type, int protocol) {
  const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  return fd >= 0 ? fd : kInvalidSocket;
}

bool CloseConnectionSocket(SocketHandle socket) {
  // Linux releases the descriptor even when close reports EINTR, so it is never retried.
  return ::close(socket) == 0 || errno == EINTR;
}

bool HasPendingInput(SocketHandle socket) {
  pollfd readable{socket, POLLIN, 0};
  return ::poll(&readable, 1, 0) > 0 && (readable.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void AbandonConnection(SocketHandle socket) {
  // Connecting a stream socket to AF_UNSPEC disconnects it: queued input is dropped, the peer gets
  // a reset, and reads fail with ENOTCONN. Shutting the reading side down alone would not do: what
  // was already queued could still be read.
  sockaddr unspecified{};
  unspecified.sa_family = AF_UNSPEC;
  ::connect(socket, &unspecified, sizeof(unspecified));
}

}  // namespace platform
