/*
 * Computes MD5 digests of a byte string or an open file. Both functions take a fresh context from
 * NewMd5Context(), feed it and let FinishHex() turn the result into text; an OpenSSL failure shows
 * as an empty string or false.
 */
#include "service/md5_digest.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <openssl/evp.h>
#include <unistd.h>

namespace {

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

// Null when the context cannot be allocated or initialised, so callers have one test for both.
DigestContext NewMd5Context() {
  DigestContext context(EVP_MD_CTX_new());
  if (context && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
    context.reset();
  return context;
}

std::string FinishHex(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest, &length) != 1)
    return std::string();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0x3f becomes "3f".
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0f]);
  }
  return hex;
}

}  // namespace

std::string Md5Hex(std::string_view bytes) {
  DigestContext context = NewMd5Context();
  if (!context || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1)
    return std::string();
  return FinishHex(context.get());
}

// Reads in pieces of 1 MiB, so memory use does not grow with the file. The descriptor stays open,
// with its position moved.
bool Md5HexOfFile(int fd, std::string* hex) {
  DigestContext context = NewMd5Context();
  if (!context)
    return false;
  std::vector<char> buffer(1 << 20);
  while (true) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (got == 0)
      break;
    if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got)) != 1)
      return false;
  }
  *hex = FinishHex(context.get());
  // Also catches the empty string that FinishHex() gives on failure.
  return hex->size() == 32;
}
