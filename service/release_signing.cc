/*
 * Reads the private keys from their PEM files and uses them to sign a release that is already in
 * the store. For signing, the stored metadata is read back and parsed to fill the statement, the
 * statement and the exact metadata bytes go to SignRelease, and the envelope is written to a
 * temporary file that putObject files under its SHA-256. The store must have its run folder by
 * then, since tempPath names a file in it.
 */
#include "service/release_signing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "release/content_digests.h"
#include "release/release_metadata.h"

namespace {

constexpr size_t kMaxKeyFileBytes = 64 * 1024;

bool ReadSmallFile(const std::string& path, std::string* text, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  text->clear();
  char buffer[4096];
  ssize_t got = 0;
  // The size is tested with <= so that one read past the limit can show the file is too long: a
  // file of 65,536 bytes is accepted, one of 65,537 is refused below.
  while ((got = ::read(fd, buffer, sizeof(buffer))) > 0 && text->size() <= kMaxKeyFileBytes)
    text->append(buffer, static_cast<size_t>(got));
  // Saved before close, which may set errno itself.
  const int read_errno = errno;
  ::close(fd);
  if (got < 0) {
    *error = path + ": " + std::strerror(read_errno);
    return false;
  }
  if (text->size() > kMaxKeyFileBytes) {
    *error = path + ": too large for a key file";
    return false;
  }
  return true;
}

}  // namespace

// An empty `paths` gives no keys and true. After false, `keys` holds the keys read before the file
// that failed.
bool ReadSigningKeyFiles(const std::vector<std::string>& paths,
                         std::vector<SigningKey>* keys,
                         std::string* error) {
  keys->clear();
  for (const std::string& path : paths) {
    std::string pem;
    if (!ReadSmallFile(path, &pem, error))
      return false;
    SigningKey key;
    std::string reason;
    // The result is only looked at after the text has been overwritten, so that this happens for a
    // refused key too.
    const bool read = SigningKey::Read(pem, &key, &reason);
    // The key's bytes are not kept longer than needed.
    std::fill(pem.begin(), pem.end(), '\0');
    if (!read) {
      *error = path + ": " + reason;
      return false;
    }
    keys->push_back(std::move(key));
  }
  return true;
}

bool SignStoredRelease(ReleaseStore& store,
                       const std::vector<SigningKey>& keys,
                       const BranchRelease& release,
                       uint64_t sequence,
                       int expires_days,
                       std::string* signed_sha256,
                       ReleaseStatement* statement,
                       std::string* error) {
  std::string bytes;
  ReleaseMetadata metadata;
  std::string reason;
  if (!store.readObject(release.metadata, &bytes, error))
    return false;
  if (!ParseReleaseMetadata(bytes, &metadata, &reason)) {
    *error = store.objectPath(release.metadata) + ": " + reason;
    return false;
  }
  // Product, branch and version come from the stored metadata, not from the caller, so the
  // statement agrees with the bytes it is signed with.
  statement->product = metadata.product;
  statement->branch = metadata.branch;
  statement->version = metadata.version;
  statement->sequence = sequence;
  statement->signed_at = static_cast<int64_t>(std::time(nullptr));
  // The days are widened before multiplying, as a 32-bit product would overflow from 24,856 days
  // on. With 30 days the statement expires 2,592,000 seconds after signed_at.
  statement->expires_at = statement->signed_at + static_cast<int64_t>(expires_days) * 86400;
  std::vector<const SigningKey*> signers;
  // These point into `keys`, which must not change until SignRelease returns.
  for (const SigningKey& key : keys)
    signers.push_back(&key);
  std::string envelope;
  if (!SignRelease(signers, *statement, bytes, &envelope, error))
    return false;
  *signed_sha256 = Sha256Hex(envelope);
  const std::string temp = store.tempPath("signed.json");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool written = fd >= 0 && ::write(fd, envelope.data(), envelope.size()) ==
                                      static_cast<ssize_t>(envelope.size());
  const int write_errno = errno;
  if (fd >= 0)
    ::close(fd);
  // Cleared so that the message below can tell the cases apart: a reason comes from putObject, and
  // an empty one means the write failed and write_errno is reported.
  reason.clear();
  if (!written || !store.putObject(temp, *signed_sha256, &reason)) {
    *error = "cannot store the signed metadata: " +
             (reason.empty() ? std::string(std::strerror(write_errno)) : reason);
    return false;
  }
  return true;
}

std::string UtcText(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[40];
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}
