#ifndef UPDATER_TASKS_MD5_H_
#define UPDATER_TASKS_MD5_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

namespace updater::tasks {

// The MD5 digests the workflow compares files by. Stateless; any thread.
using Md5Digest = std::array<uint8_t, 16>;

// An MD5 computation fed piece by piece; the digest is 16 zero bytes if OpenSSL fails at any step.
// One thread at a time.
class Md5Hasher {
 public:
  Md5Hasher();
  ~Md5Hasher();
  Md5Hasher(const Md5Hasher&) = delete;
  Md5Hasher& operator=(const Md5Hasher&) = delete;

  void update(const void* bytes, size_t length);
  // The digest of everything given so far; the hasher is used up.
  Md5Digest finish();
  // The digest of everything given so far; the hasher goes on as before.
  Md5Digest digestSoFar() const;
  // Starts again as if nothing had been given.
  void reset();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool ok_ = false;
};

// The digest of the whole file, read through one buffer of up to 1 MiB. A path that cannot be
// opened, or that is not a regular file (a directory, say), gives 16 zero bytes.
Md5Digest md5File(const boost::filesystem::path& path);
// What a check learns of a path: whether something is there, as PathExists tells it, and the
// digest md5File gives.
struct PresentFile {
  bool exists = false;
  Md5Digest digest{};
};
// Both from one opening of the path: only a path that cannot be opened for another reason than
// its absence has its status read as well.
PresentFile md5PresentFile(const boost::filesystem::path& path);
Md5Digest md5Buffer(const void* bytes, size_t length);
// The digest of the string's bytes, without a terminator.
Md5Digest md5String(const std::string& text);
// 32 lower-case hexadecimal digits, two per byte in byte order.
std::string digestToHex(const Md5Digest& digest);

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_MD5_H_
