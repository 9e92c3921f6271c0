#include "updater/tasks/md5.h"

#include <algorithm>
#include <memory>

#include <openssl/evp.h>

#include "platform/file_io.h"
#include "updater/tasks/path_exists.h"

namespace updater::tasks {

namespace {

constexpr size_t kFileBufferSize = 1048576;

// The MD5 implementation, looked up once: EVP_md5() given to each initialisation makes OpenSSL
// look it up again under a lock that both workers take for every file they hash. Null when
// OpenSSL has none; each initialisation then looks it up itself (and fails as it would).
const EVP_MD* Md5Implementation() {
  static const EVP_MD* const implementation = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return implementation ? implementation : EVP_md5();
}

// Opens `path` as md5File reads it.
platform::File OpenForDigest(const boost::filesystem::path& path, platform::FileOpenError* error) {
  // Shares reading and writing with other processes. Non-blocking so that a FIFO at the path
  // cannot hold the worker; only regular files are read.
  platform::FileOpenOptions options;
  options.nonBlocking = true;
  return platform::OpenFile(path, options, error);
}

Md5Digest DigestOf(platform::File& file) {
  Md5Digest zero{};
  platform::FileInfo info;
  if (!file.info(&info) || !info.regular)
    return zero;

  const uint64_t end = info.size;
  // No larger than the file and not zero-filled: a verification pass opens thousands of small
  // files, and clearing 1 MiB for each of them costs more than hashing them.
  const size_t buffer_size = static_cast<size_t>(std::clamp<uint64_t>(end, 1, kFileBufferSize));
  const std::unique_ptr<uint8_t[]> buffer = std::make_unique_for_overwrite<uint8_t[]>(buffer_size);
  Md5Hasher md5;
  uint64_t consumed = 0;
  while (consumed < end) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(end - consumed, buffer_size));
    const int64_t got = file.read(buffer.get(), wanted);
    // The file shrank or a read failed: the digest covers what could be read, which no longer
    // matches the listed digest.
    if (got <= 0)
      break;
    md5.update(buffer.get(), static_cast<size_t>(got));
    consumed += static_cast<uint64_t>(got);
  }
  return md5.finish();
}

}  // namespace

struct Md5Hasher::Context {
  ~Context() { EVP_MD_CTX_free(evp); }
  EVP_MD_CTX* evp = EVP_MD_CTX_new();
};

Md5Hasher::Md5Hasher() : context_(std::make_unique<Context>()) {
  ok_ = context_->evp && EVP_DigestInit_ex(context_->evp, Md5Implementation(), nullptr) == 1;
}

Md5Hasher::~Md5Hasher() = default;

void Md5Hasher::update(const void* bytes, size_t length) {
  if (ok_ && length > 0)
    ok_ = EVP_DigestUpdate(context_->evp, bytes, length) == 1;
}

Md5Digest Md5Hasher::finish() {
  Md5Digest digest{};
  unsigned int length = 0;
  if (!ok_ || EVP_DigestFinal_ex(context_->evp, digest.data(), &length) != 1 ||
      length != digest.size()) {
    digest.fill(0);
  }
  ok_ = false;
  return digest;
}

Md5Digest Md5Hasher::digestSoFar() const {
  Md5Digest digest{};
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  unsigned int length = 0;
  if (!ok_ || !copy || EVP_MD_CTX_copy_ex(copy, context_->evp) != 1 ||
      EVP_DigestFinal_ex(copy, digest.data(), &length) != 1 || length != digest.size()) {
    digest.fill(0);
  }
  EVP_MD_CTX_free(copy);
  return digest;
}

void Md5Hasher::reset() {
  ok_ = context_->evp && EVP_DigestInit_ex(context_->evp, Md5Implementation(), nullptr) == 1;
}

Md5Digest md5File(const boost::filesystem::path& path) {
  platform::FileOpenError error;
  platform::File file = OpenForDigest(path, &error);
  return file.isOpen() ? DigestOf(file) : Md5Digest{};
}

PresentFile md5PresentFile(const boost::filesystem::path& path) {
  PresentFile present;
  platform::FileOpenError error;
  platform::File file = OpenForDigest(path, &error);
  if (file.isOpen()) {
    present.exists = true;
    present.digest = DigestOf(file);
  } else {
    // Refused rather than missing (no permission, say; on Windows a folder): whether something is
    // there is for its status to tell.
    present.exists = !error.notFound && PathExists(path);
  }
  return present;
}

Md5Digest md5Buffer(const void* bytes, size_t length) {
  Md5Hasher md5;
  md5.update(bytes, length);
  return md5.finish();
}

Md5Digest md5String(const std::string& text) {
  return md5Buffer(text.data(), text.size());
}

std::string digestToHex(const Md5Digest& digest) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text(digest.size() * 2, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    text[2 * i] = kDigits[digest[i] >> 4];
    text[2 * i + 1] = kDigits[digest[i] & 0xf];
  }
  return text;
}

}  // namespace updater::tasks
