#ifndef NET_TRANSFER_SHARE_H_
#define NET_TRANSFER_SHARE_H_

#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <curl/curl.h>

// What the transfers made on one thread share through libcurl's share interface: the open
// connections, the TLS sessions and the resolved names. A transfer whose handle uses the share
// sends its request over a connection an earlier transfer of the same thread left open (a small
// file then costs one request, not a TCP and TLS handshake), and opens a new one, resuming a kept
// TLS session, when there is none or it has broken. Options, trust and time-outs stay those of
// each handle: libcurl only reuses a connection whose TLS settings match the handle's.
//
// One share per thread, because libcurl does not support sharing connections between threads that
// transfer at the same time. Each pool worker runs its tasks one after the other, so its transfers
// never overlap and keep the order in which the worker runs them.
//
// A kept connection is reused only while it is quiet: one on which bytes arrived that no request
// asked for (a server's extra answer after a body, say) would hand those bytes to the next request
// as its answer, and every later request on it would read the answer of the one before. Before
// each transfer the share ends such connections, so libcurl finds them closed and opens new ones.
//
// Threads: a handle using the share transfers only on the share's thread. It may be cleaned up on
// another thread (the last owner of a task may be any thread); libcurl then takes the share's
// locks, which are real mutexes, one per kind of data.
class TransferShare {
 public:
  // The share of the calling thread, made on the thread's first call and kept until the thread
  // ends and no handle holds it any more. Null when libcurl cannot make one (transfers then go
  // without sharing). libcurl must be initialised.
  static std::shared_ptr<TransferShare> OfThisThread();

  TransferShare();
  ~TransferShare();

  TransferShare(const TransferShare&) = delete;
  TransferShare& operator=(const TransferShare&) = delete;

  // Null when libcurl could not make the share.
  CURLSH* handle() const { return share_; }

  // An easy handle whose transfers use the share, with libcurl's default options otherwise: one
  // that an earlier owner gave back (reset, keeping the transfer machinery libcurl made for it:
  // the wakeup socket pair of its internal multi handle, its buffers), else a new one. Null when
  // libcurl cannot make one. On the share's thread.
  CURL* takeHandle();
  // Takes back a handle of takeHandle for a later transfer of the share; its owner no longer uses
  // it. Any thread (the last owner of a task may be any thread); between the share's transfers,
  // which never use a handle once given back.
  void giveBack(CURL* handle);
  size_t spareCountForTesting();
  // Ends every kept connection of the share on which something waits to be read, so that no
  // transfer reuses it. On the share's thread, between its transfers (every kept connection is
  // idle then).
  void endConnectionsWithUnaskedInput();

 private:
  // Handles kept for takeHandle beyond this many are cleaned up instead: one worker's transfers
  // run one after the other, so a few cover every task that still holds its own.
  static constexpr size_t kMaxSpareHandles = 4;

  // Makes `handle`'s transfers use the share, their sockets made and closed through it.
  void attach(CURL* handle);

  static void Lock(CURL* handle, curl_lock_data data, curl_lock_access access, void* object);
  static void Unlock(CURL* handle, curl_lock_data data, void* object);
  static curl_socket_t OpenSocket(void* object, curlsocktype purpose, curl_sockaddr* address);
  static int CloseSocket(void* object, curl_socket_t socket);

  // Before share_: libcurl closes the kept connections' sockets through CloseSocket while the
  // destructor cleans the share up.
  std::mutex sockets_lock_;  // a leaf lock (docs/threads.md)
  std::set<curl_socket_t> sockets_;

  // A leaf lock (docs/threads.md), held only to take or give back a handle.
  std::mutex spares_lock_;
  // Handles given back, attached to the share: cleaned up before it.
  std::vector<CURL*> spares_;

  CURLSH* share_ = nullptr;
  // Leaf locks (docs/threads.md), taken by libcurl inside a transfer.
  std::mutex locks_[CURL_LOCK_DATA_LAST];
};

#endif  // NET_TRANSFER_SHARE_H_
