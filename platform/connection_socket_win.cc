#include "platform/connection_socket.h"

#include <winsock2.h>

namespace platform {

SocketHandle OpenConnectionSocket(int family, int type, int protocol) {
  // Overlapped, as socket() makes them, and not inherited by started programs.
  const SOCKET socket = WSASocketW(family, type, protocol, nullptr, 0,
                                   WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  return socket == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(socket);
}

bool CloseConnectionSocket(SocketHandle socket) {
  return closesocket(static_cast<SOCKET>(socket)) == 0;
}

bool HasPendingInput(SocketHandle socket) {
  WSAPOLLFD readable{};
  readable.fd = static_cast<SOCKET>(socket);
  readable.events = POLLRDNORM;
  return WSAPoll(&readable, 1, 0) > 0 &&
         (readable.revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
}

void AbandonConnection(SocketHandle socket) {
  // After SD_RECEIVE every read fails with WSAESHUTDOWN, which libcurl's check of a kept
  // connection takes for a closed one (it maps ESHUTDOWN to WSAESHUTDOWN), and input that waited
  // or still arrives resets the connection instead of being read.
  shutdown(static_cast<SOCKET>(socket), SD_RECEIVE);
}

}  // namespace platform
