#include "net/transfer_share.h"

#include "diagnostics/log_record.h"

std::shared_ptr<TransferShare> TransferShare::OfThisThread() {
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
  // Every handle that used the share held it, so none is attached any more.
  if (share_)
    curl_share_cleanup(share_);
}

void TransferShare::Lock(CURL*, curl_lock_data data, curl_lock_access, void* object) {
  static_cast<TransferShare*>(object)->locks_[data].lock();
}

void TransferShare::Unlock(CURL*, curl_lock_data data, void* object) {
  static_cast<TransferShare*>(object)->locks_[data].unlock();
}
