#ifndef RELEASE_SIGNED_RELEASE_H_
#define RELEASE_SIGNED_RELEASE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "release/release_metadata.h"

// A release's metadata signed with Ed25519 (OpenSSL's EVP interface): what the publisher writes
// beside the metadata and what a launcher with trusted keys checks before it downloads anything.
//
// The signed bytes (the payload) are one line of canonical JSON, the statement, then "\n", then
// the release's canonical metadata bytes (release_metadata.h) unchanged:
//
//   {"type":"corvanta-signed-release","format":1,"product":"player-win","branch":"beta",
//    "version":"1.4.0","sequence":7,"signed_at":1767225600,"expires_at":1769817600}
//   {"format":1,"product":"player-win",...}
//
// The statement's product, branch and version are those of the metadata; the sequence grows with
// every signing of the branch; the times are seconds since 1970-01-01 UTC. The envelope that is
// stored and served is one line of JSON with one or more signatures of the payload, "\n", and the
// payload's bytes as they are (so the envelope is hardly larger than the metadata):
//
//   {"signatures":[{"key":"<key id>","signature":"<base64 of 64 bytes>"}]}
//   <payload>
//
// A reader checks a signature over the payload's bytes first and only then reads those same bytes;
// nothing outside the payload is trusted. A public key's text form is "ed25519:" followed by the
// base64 of its 32 raw bytes; its id is the first 8 bytes of the SHA-256 of those bytes, as 16
// lower-case hex digits. Free functions and plain values, any thread.

inline constexpr char kPublicKeyPrefix[] = "ed25519:";

struct PublicKey {
  std::array<uint8_t, 32> raw{};
  std::string id;

  bool operator==(const PublicKey&) const = default;
};

// A private key, made here or read from its file (PKCS#8 PEM). Moves only; one thread at a time.
class SigningKey {
 public:
  SigningKey();
  ~SigningKey();
  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;

  // A new key pair; `pem` is the private key's file content. False when OpenSSL fails.
  static bool Make(SigningKey* key, std::string* pem, std::string* error);
  // False, with the reason, for text that is not an Ed25519 private key in PEM.
  static bool Read(std::string_view pem, SigningKey* key, std::string* error);

  bool valid() const { return key_ != nullptr; }
  const PublicKey& publicKey() const { return public_key_; }
  // The 64-byte signature of `bytes`. False when the key is not valid or OpenSSL fails.
  bool sign(std::string_view bytes, std::string* signature) const;

 private:
  struct Key;
  std::unique_ptr<Key> key_;
  PublicKey public_key_;
};

// "ed25519:<base64>".
std::string PublicKeyText(const PublicKey& key);
// Reads one key's text form (no spaces around it). False, with the reason, for anything else.
bool ParsePublicKeyText(std::string_view text, PublicKey* key, std::string* error);
// Reads keys separated by commas; spaces around each are ignored, empty entries are not allowed.
// An empty or all-space text gives no keys. False, with the reason, when an entry is not a key.
bool ParsePublicKeyList(std::string_view text, std::vector<PublicKey>* keys, std::string* error);

// What a signature states besides the metadata.
struct ReleaseStatement {
  std::string product;
  std::string branch;
  std::string version;
  uint64_t sequence = 0;
  int64_t signed_at = 0;
  int64_t expires_at = 0;

  bool operator==(const ReleaseStatement&) const = default;
};

// The envelope of `metadata_bytes` (canonical metadata, which must parse and match the statement's
// product, branch and version), signed by every key of `keys` (at least one). False, with the
// reason, otherwise.
bool SignRelease(const std::vector<const SigningKey*>& keys,
                 const ReleaseStatement& statement,
                 std::string_view metadata_bytes,
                 std::string* envelope,
                 std::string* error);

// What opening an envelope found.
enum class EnvelopeCheck {
  kValid,
  // Not an envelope of this form, or a payload that is not a statement and metadata that agree.
  kMalformed,
  // An envelope with no signature at all.
  kMissingSignature,
  // No signature by any trusted key.
  kUnknownKey,
  // A signature by a trusted key that does not verify.
  kBadSignature,
};

// The rule's name for log records: "malformed envelope", "missing signature", ...
const char* EnvelopeCheckName(EnvelopeCheck check);

struct SignedRelease {
  ReleaseStatement statement;
  ReleaseMetadata metadata;
  // The canonical metadata bytes, as signed.
  std::string metadata_bytes;
  // The id of the trusted key whose signature verified.
  std::string key_id;
};

// Checks the envelope's signatures against `trusted`, then reads the payload that verified. kValid
// when at least one signature by a trusted key verifies (signatures by other keys are passed over);
// `release` is filled only then. `detail` says more for a log record. Signatures checked only
// against keys of `trusted`, by their id, at most 16 per envelope.
EnvelopeCheck OpenSignedRelease(std::string_view envelope,
                                const std::vector<PublicKey>& trusted,
                                SignedRelease* release,
                                std::string* detail);

#endif  // RELEASE_SIGNED_RELEASE_H_
