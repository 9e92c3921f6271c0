#ifndef PLATFORM_CONNECTION_SOCKET_H_
#define PLATFORM_CONNECTION_SOCKET_H_

#include <cstdint>

namespace platform {

// A socket of the system's own kind: a descriptor here, a SOCKET (an unsigned pointer-sized
// value) on Windows. The invalid value is kInvalidSocket.
#if defined(_WIN32)
using SocketHandle = std::uintptr_t;
inline constexpr SocketHandle kInvalidSocket = ~SocketHandle{0};
#else
using SocketHandle = int;
inline constexpr SocketHandle kInvalidSocket = -1;
#endif

// A new socket of `family`, `type` and `protocol` (the values socket() takes), not inherited by
// started programs; kInvalidSocket when the system refuses one. Any thread.
SocketHandle OpenConnectionSocket(int family, int type, int protocol);
// Closes a socket OpenConnectionSocket made; false when the system reports an error.
bool CloseConnectionSocket(SocketHandle socket);

// Whether bytes (or the peer's end of the stream) wait to be read on a connected socket, without
// reading any and without waiting.
bool HasPendingInput(SocketHandle socket);
// Ends the connection of a socket that stays open: every later read on it fails at once (a
// connection checked for reuse then counts as closed) and what waited to be read is dropped. The
// socket itself is still to be closed by its owner.
void AbandonConnection(SocketHandle socket);

}  // namespace platform

#endif  // PLATFORM_CONNECTION_SOCKET_H_
