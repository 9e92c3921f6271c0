#ifndef RELEASE_CONTENT_DIGESTS_H_
#define RELEASE_CONTENT_DIGESTS_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The digests of a release's files and store objects: the SHA-256 that names an object and the
// MD5 that a file list gives, taken by the publisher and checked by the launcher alike.

// The SHA-256 and the MD5 of a stream of bytes, taken in one pass, through OpenSSL's EVP interface.
// One thread at a time.
class ContentDigests {
 public:
  ContentDigests();
  ~ContentDigests();

  ContentDigests(const ContentDigests&) = delete;
  ContentDigests& operator=(const ContentDigests&) = delete;

  void update(const void* data, size_t size);

  // Ends the stream and gives both digests as lower-case hex. False when OpenSSL failed anywhere.
  bool finish(std::string* sha256, std::string* md5);

 private:
  struct Contexts;
  std::unique_ptr<Contexts> contexts_;
  bool failed_ = false;
};

// The SHA-256 of `bytes` as lower-case hex; empty when OpenSSL fails. Any thread.
std::string Sha256Hex(std::string_view bytes);

#endif  // RELEASE_CONTENT_DIGESTS_H_
