/*
 * Lends out easy handles tied to one curl share and tracks the sockets their connections use. A
 * handle goes from takeHandle through attach to a transfer and back through giveBack, while
 * libcurl calls Lock, Unlock, OpenSocket and CloseSocket with this object as their context. The
 * set of open sockets lets endConnectionsWithUnaskedInput examine idle connections, which libcurl
 * otherwise keeps to itself.
 */
#include "net/transfer_share.h"

#include <vector>

#include "diagnostics/log_record.h"
#include "platform/connection_socket.h"

std::shared_ptr<TransferShare> TransferShare::OfThisThread() {
  // A null result is kept too, so a thread whose first attempt failed does not try again.
  thread_local const std::shared_ptr<TransferShare> share = [] {
    auto made = std::make_shared<TransferShare>();
    return made->handle() ? made : nullptr;
  }();
  return share;
}

TransferShare::TransferShare() {
  share_ = curl_share_init();
  if (!share_) {
    LOG_ERROR("TransferShare::TransferShare") << "curl_share_init failed";
    return;
  }
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &TransferShare::Lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &TransferShare::Unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

TransferShare::~TransferShare() {
  // Every handle that used the share held it, so only those given back are attached any more.
  for (CURL* handle : spares_)
    curl_easy_cleanup(handle);
  // libcurl refuses to free a share that a handle still uses, so the spares go first.
  if (share_)
    curl_share_cleanup(share_);
}

CURL* TransferShare::takeHandle() {
  CURL* handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(spares_lock_);
    if (!spares_.empty()) {
      handle = spares_.back();
      spares_.pop_back();
    }
  }
  if (handle) {
    // Every option back to libcurl's default, the share included (libcurl keeps the share and
    // the connections through a reset, but not the socket callbacks): the new owner sets what it
    // needs, as on a new handle.
    curl_easy_reset(handle);
  } else {
    handle = curl_easy_init();
    if (!handle)
      return nullptr;
  }
  attach(handle);
  return handle;
}

void TransferShare::giveBack(CURL* handle) {
  if (!handle)
    return;
  {
    std::lock_guard<std::mutex> lock(spares_lock_);
    if (spares_.size() < kMaxSpareHandles) {
      spares_.push_back(handle);
      return;
    }
  }
  // Runs after spares_lock_ is released, because the cleanup can call back into Lock and Unlock.
  // With four spares kept, a fifth handle ends here.
  curl_easy_cleanup(handle);
}

void TransferShare::Lock(CURL*, curl_lock_data data, curl_lock_access, void* object) {
  // The kind of data is the index into locks_. The requested access is ignored, so shared access
  // is exclusive too.
  static_cast<TransferShare*>(object)->locks_[data].lock();
}

void TransferShare::Unlock(CURL*, curl_lock_data data, void* object) {
  static_cast<TransferShare*>(object)->locks_[data].unlock();
}

void TransferShare::attach(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_SHARE, share_);
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &TransferShare::OpenSocket);
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &TransferShare::CloseSocket);
  curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, this);
}

size_t TransferShare::spareCountForTesting() {
  std::lock_guard<std::mutex> lock(spares_lock_);
  return spares_.size();
}

void TransferShare::endConnectionsWithUnaskedInput() {
  // Sockets are only picked out under the lock and abandoned after it. They stay in sockets_ until
  // CloseSocket erases them.
  std::vector<curl_socket_t> unasked;
  {
    std::lock_guard<std::mutex> lock(sockets_lock_);
    for (curl_socket_t socket : sockets_) {
      if (platform::HasPendingInput(socket))
        unasked.push_back(socket);
    }
  }
  for (curl_socket_t socket : unasked) {
    // Still open: libcurl closes it when it finds the connection dead.
    platform::AbandonConnection(socket);
    LOG_WARNING("TransferShare::endConnectionsWithUnaskedInput")
        << "a kept connection received bytes no request asked for; it is not reused";
  }
}

curl_socket_t TransferShare::OpenSocket(void* object, curlsocktype, curl_sockaddr* address) {
  auto* self = static_cast<TransferShare*>(object);
  const platform::SocketHandle socket =
      platform::OpenConnectionSocket(address->family, address->socktype, address->protocol);
  // A failed open leaves nothing in sockets_, and libcurl fails the connection attempt.
  if (socket == platform::kInvalidSocket)
    return CURL_SOCKET_BAD;
  std::lock_guard<std::mutex> lock(self->sockets_lock_);
  self->sockets_.insert(socket);
  return socket;
}

int TransferShare::CloseSocket(void* object, curl_socket_t socket) {
  auto* self = static_cast<TransferShare*>(object);
  {
    // Erased before closing: the system may reuse the number at once, and a stale entry would then
    // point at an unrelated socket.
    std::lock_guard<std::mutex> lock(self->sockets_lock_);
    self->sockets_.erase(socket);
  }
  // libcurl reads 0 as a successful close.
  return platform::CloseConnectionSocket(socket) ? 0 : 1;
}
