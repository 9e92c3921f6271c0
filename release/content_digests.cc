/*
 * Feeds one stream of bytes to two OpenSSL digest contexts and turns the results into lower-case
 * hex. A ContentDigests takes its bytes through update calls and ends with one finish; a failure
 * on the way is kept in failed_ and makes finish false.
 */
#include "release/content_digests.h"

#include <openssl/evp.h>

namespace {

struct ContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

// Null when OpenSSL cannot make or start the context, so callers test the pointer.
DigestContext NewContext(const EVP_MD* type) {
  DigestContext context(EVP_MD_CTX_new());
  if (context && EVP_DigestInit_ex(context.get(), type, nullptr) != 1)
    context.reset();
  return context;
}

bool FinishHex(EVP_MD_CTX* context, std::string* hex) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!context || EVP_DigestFinal_ex(context, digest, &length) != 1)
    return false;
  static constexpr char kHex[] = "0123456789abcdef";
  hex->clear();
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xa5 gives index 10, 'a', then index 5, '5'.
    hex->push_back(kHex[digest[i] >> 4]);
    hex->push_back(kHex[digest[i] & 0x0f]);
  }
  return true;
}

}  // namespace

struct ContentDigests::Contexts {
  DigestContext sha256 = NewContext(EVP_sha256());
  DigestContext md5 = NewContext(EVP_md5());
};

ContentDigests::ContentDigests() : contexts_(std::make_unique<Contexts>()) {
  failed_ = !contexts_->sha256 || !contexts_->md5;
}

ContentDigests::~ContentDigests() = default;

void ContentDigests::update(const void* data, size_t size) {
  // An empty piece changes no digest, and returning early keeps a null data pointer with size 0
  // from OpenSSL.
  if (failed_ || size == 0)
    return;
  failed_ = EVP_DigestUpdate(contexts_->sha256.get(), data, size) != 1 ||
            EVP_DigestUpdate(contexts_->md5.get(), data, size) != 1;
}

bool ContentDigests::finish(std::string* sha256, std::string* md5) {
  if (failed_)
    return false;
  return FinishHex(contexts_->sha256.get(), sha256) && FinishHex(contexts_->md5.get(), md5);
}

std::string Sha256Hex(std::string_view bytes) {
  DigestContext context = NewContext(EVP_sha256());
  std::string hex;
  if (!context || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      !FinishHex(context.get(), &hex)) {
    return std::string();
  }
  return hex;
}
