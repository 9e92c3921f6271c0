/*
 * Signs a release's metadata with Ed25519 keys and opens such an envelope again. An envelope is a
 * line of signatures, a statement line and the canonical metadata; the last two, with the newline
 * between them, are the payload that is signed. SignRelease builds the payload once and has each
 * SigningKey sign it. OpenSignedRelease works the other way: it picks keys by id, verifies the raw
 * payload bytes, and only then lets ReadPayload parse the statement and the metadata. Keys are
 * made or read as PEM, and their public halves are exchanged as prefixed base64 text.
 */
#include "release/signed_release.h"

#include <algorithm>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "release/content_digests.h"

namespace {

// This and the format below go into each statement line. ParseStatementLine compares whole lines,
// so after a change to either, statements signed earlier are refused.
constexpr char kStatementType[] = "corvanta-signed-release";
constexpr int kStatementFormat = 1;
constexpr size_t kSignatureBytes = 64;
constexpr size_t kMaxSignatures = 16;
// Far above what kMaxSignatures signatures take.
constexpr size_t kMaxSignatureLine = 16 * 1024;

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

std::string Base64(std::string_view bytes) {
  // EVP_EncodeBlock writes four characters for each three bytes begun, and a NUL after them, hence
  // the + 1. For a 32-byte key that is 4 * 11 + 1 = 45 bytes, of which resize keeps 44.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}

// Strict: only the one text Base64() gives for some bytes is taken (EVP_DecodeBlock itself takes
// spaces and gives the padding as zero bytes).
bool DecodeBase64(std::string_view text, std::string* bytes) {
  if (text.size() % 4 != 0)
    return false;
  std::string decoded(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0)
    return false;
  // EVP_DecodeBlock gives three bytes for each four characters, padding included. The 44
  // characters of a 32-byte key end in one '=', so 33 bytes come back and one is dropped; the 88
  // of a signature end in two, so 66 become 64.
  size_t padding = 0;
  if (!text.empty() && text.back() == '=')
    padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  decoded.resize(static_cast<size_t>(length) - padding);
  // Encoding again catches what the decoder lets through, such as spaces around the text or unused
  // bits that are not zero in the last character before the padding.
  if (Base64(decoded) != text)
    return false;
  *bytes = std::move(decoded);
  return true;
}

// The id is the first 16 hex digits, thus 8 bytes, of the SHA-256 of the raw key. Signatures carry
// it to name their key.
std::string KeyId(const std::array<uint8_t, 32>& raw) {
  return Sha256Hex(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()))
      .substr(0, 16);
}

bool RawPublicKey(EVP_PKEY* key, PublicKey* public_key) {
  // OpenSSL takes length as the room in raw and gives back the bytes written, so both the result
  // and the length are tested.
  size_t length = public_key->raw.size();
  if (EVP_PKEY_get_raw_public_key(key, public_key->raw.data(), &length) != 1 ||
      length != public_key->raw.size()) {
    return false;
  }
  public_key->id = KeyId(public_key->raw);
  return true;
}

bool Verify(const PublicKey& key, std::string_view bytes, std::string_view signature) {
  if (signature.size() != kSignatureBytes)
    return false;
  Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.raw.data(), key.raw.size()));
  MdCtx context(EVP_MD_CTX_new());
  // Ed25519 hashes the message itself: no digest is named, and the one-shot call is required.
  return pkey && context &&
         EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size()) == 1;
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteText(Writer& writer, const char* key, const std::string& value) {
  writer.Key(key);
  writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

// The order of these members is part of the signed form: ParseStatementLine rebuilds the line with
// this function and compares it. Control characters are escaped, so the result has no newline of
// its own.
std::string StatementLine(const ReleaseStatement& statement) {
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.StartObject();
  WriteText(writer, "type", kStatementType);
  writer.Key("format");
  writer.Int(kStatementFormat);
  WriteText(writer, "product", statement.product);
  WriteText(writer, "branch", statement.branch);
  WriteText(writer, "version", statement.version);
  writer.Key("sequence");
  writer.Uint64(statement.sequence);
  writer.Key("signed_at");
  writer.Int64(statement.signed_at);
  writer.Key("expires_at");
  writer.Int64(statement.expires_at);
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Reads a statement line; only the bytes StatementLine() gives for its content are taken.
bool ParseStatementLine(std::string_view line, ReleaseStatement* statement) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseValidateEncodingFlag>(line.data(), line.size());
  if (document.HasParseError() || !document.IsObject())
    return false;
  const auto text = [&](const char* key, std::string* out) {
    const auto member = document.FindMember(key);
    if (member == document.MemberEnd() || !member->value.IsString())
      return false;
    out->assign(member->value.GetString(), member->value.GetStringLength());
    return true;
  };
  const auto number = [&](const char* key) -> const rapidjson::Value* {
    const auto member = document.FindMember(key);
    return member == document.MemberEnd() ? nullptr : &member->value;
  };
  // The type and the format are not read here. The line rebuilt at the end carries this code's own
  // values for them, so a line with others does not match.
  ReleaseStatement read;
  const rapidjson::Value* sequence = number("sequence");
  const rapidjson::Value* signed_at = number("signed_at");
  const rapidjson::Value* expires_at = number("expires_at");
  if (!text("product", &read.product) || !text("branch", &read.branch) ||
      !text("version", &read.version) || !sequence || !sequence->IsUint64() || !signed_at ||
      !signed_at->IsInt64() || !expires_at || !expires_at->IsInt64()) {
    return false;
  }
  read.sequence = sequence->GetUint64();
  read.signed_at = signed_at->GetInt64();
  read.expires_at = expires_at->GetInt64();
  if (StatementLine(read) != line)
    return false;
  *statement = std::move(read);
  return true;
}

// Splits and reads a payload that has verified.
bool ReadPayload(std::string_view payload, SignedRelease* release, std::string* detail) {
  // The first newline ends the statement, because a newline within its strings is written as an
  // escape.
  const size_t end = payload.find('\n');
  if (end == std::string_view::npos) {
    *detail = "the signed payload has no statement line";
    return false;
  }
  if (!ParseStatementLine(payload.substr(0, end), &release->statement)) {
    *detail = "the signed statement is not one of this form";
    return false;
  }
  // Copied, since payload is a view into the caller's envelope. The metadata runs to the very end:
  // a newline after it would make it differ from the canonical form.
  release->metadata_bytes = std::string(payload.substr(end + 1));
  std::string reason;
  if (!ParseReleaseMetadata(release->metadata_bytes, &release->metadata, &reason)) {
    *detail = "the signed metadata: " + reason;
    return false;
  }
  const ReleaseStatement& statement = release->statement;
  if (statement.product != release->metadata.product ||
      statement.branch != release->metadata.branch ||
      statement.version != release->metadata.version) {
    *detail = "the signed statement and metadata name different releases";
    return false;
  }
  return true;
}

}  // namespace

struct SigningKey::Key {
  Pkey pkey;
};

SigningKey::SigningKey() = default;
SigningKey::~SigningKey() = default;
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;

// Makes a new key pair and gives the private key as PEM without a passphrase. pem and key are set
// only after the OpenSSL steps have worked, so on false both are as they were.
bool SigningKey::Make(SigningKey* key, std::string* pem, std::string* error) {
  // Has to start as null: EVP_PKEY_keygen then allocates the key, and pkey below takes ownership
  // of it.
  EVP_PKEY* made = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> context(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_keygen(context.get(), &made) != 1) {
    *error = "OpenSSL could not make an Ed25519 key";
    return false;
  }
  Pkey pkey(made);
  Bio bio(BIO_new(BIO_s_mem()));
  char* data = nullptr;
  long length = 0;
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      (length = BIO_get_mem_data(bio.get(), &data)) <= 0) {
    *error = "OpenSSL could not write the private key";
    return false;
  }
  PublicKey public_key;
  if (!RawPublicKey(pkey.get(), &public_key)) {
    *error = "OpenSSL could not give the public key";
    return false;
  }
  // data points into the memory of bio, so it is copied while bio is alive.
  pem->assign(data, static_cast<size_t>(length));
  key->key_ = std::make_unique<Key>(Key{std::move(pkey)});
  key->public_key_ = std::move(public_key);
  return true;
}

bool SigningKey::Read(std::string_view pem, SigningKey* key, std::string* error) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Pkey pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  // PEM_read_bio_PrivateKey also takes other kinds of key, such as RSA, so the type is tested as
  // well.
  if (!pkey || EVP_PKEY_id(pkey.get()) != EVP_PKEY_ED25519) {
    *error = "not an Ed25519 private key in PEM";
    return false;
  }
  PublicKey public_key;
  if (!RawPublicKey(pkey.get(), &public_key)) {
    *error = "OpenSSL could not give the public key";
    return false;
  }
  key->key_ = std::make_unique<Key>(Key{std::move(pkey)});
  key->public_key_ = std::move(public_key);
  return true;
}

bool SigningKey::sign(std::string_view bytes, std::string* signature) const {
  if (!key_)
    return false;
  MdCtx context(EVP_MD_CTX_new());
  unsigned char out[kSignatureBytes];
  size_t length = sizeof(out);
  if (!context ||
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_->pkey.get()) != 1 ||
      EVP_DigestSign(context.get(), out, &length,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1 ||
      length != kSignatureBytes) {
    return false;
  }
  signature->assign(reinterpret_cast<const char*>(out), length);
  return true;
}

std::string PublicKeyText(const PublicKey& key) {
  return kPublicKeyPrefix +
         Base64(std::string_view(reinterpret_cast<const char*>(key.raw.data()), key.raw.size()));
}

bool ParsePublicKeyText(std::string_view text, PublicKey* key, std::string* error) {
  const std::string_view prefix = kPublicKeyPrefix;
  std::string raw;
  // The order matters: substr starting past the end of a short text would throw, and the prefix
  // test rules that out before the second substr runs.
  if (text.substr(0, prefix.size()) != prefix || !DecodeBase64(text.substr(prefix.size()), &raw) ||
      raw.size() != key->raw.size()) {
    *error = "not a public key (" + std::string(kPublicKeyPrefix) +
             " and the base64 of 32 bytes): " + std::string(text.substr(0, 80));
    return false;
  }
  std::copy(raw.begin(), raw.end(), key->raw.begin());
  key->id = KeyId(key->raw);
  return true;
}

bool ParsePublicKeyList(std::string_view text, std::vector<PublicKey>* keys, std::string* error) {
  keys->clear();
  // A blank text is a valid list of no keys, with which OpenSignedRelease cannot give kValid; an
  // empty entry between or after commas is an error.
  if (text.find_first_not_of(" \t") == std::string_view::npos)
    return true;
  std::vector<PublicKey> read;
  size_t start = 0;
  while (true) {
    // For "a, b" the first pass finds the comma at 1 and reads "a"; the second starts at 2, sees "
    // b", trims it to "b" and, with no comma left, is the last.
    const size_t comma = text.find(',', start);
    std::string_view entry =
        text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    const size_t first = entry.find_first_not_of(" \t");
    const size_t last = entry.find_last_not_of(" \t");
    entry = first == std::string_view::npos ? std::string_view()
                                            : entry.substr(first, last - first + 1);
    PublicKey key;
    if (entry.empty()) {
      *error = "an empty entry in the list of keys";
      return false;
    }
    if (!ParsePublicKeyText(entry, &key, error))
      return false;
    read.push_back(std::move(key));
    if (comma == std::string_view::npos)
      break;
    start = comma + 1;
  }
  *keys = std::move(read);
  return true;
}

bool SignRelease(const std::vector<const SigningKey*>& keys,
                 const ReleaseStatement& statement,
                 std::string_view metadata_bytes,
                 std::string* envelope,
                 std::string* error) {
  if (keys.empty() || keys.size() > kMaxSignatures) {
    *error = "a release is signed by 1 to " + std::to_string(kMaxSignatures) + " keys";
    return false;
  }
  ReleaseMetadata metadata;
  std::string reason;
  // Parsing here accepts only canonical metadata, so no envelope is signed that ReadPayload would
  // refuse for the form of its metadata.
  if (!ParseReleaseMetadata(metadata_bytes, &metadata, &reason)) {
    *error = "the metadata to sign: " + reason;
    return false;
  }
  // With equality tested, the strings that go into the statement are also known to be valid UTF-8
  // and not empty, as the parse checked them.
  if (metadata.product != statement.product || metadata.branch != statement.branch ||
      metadata.version != statement.version) {
    *error = "the metadata to sign is not that of " + statement.product + "/" + statement.branch +
             " version " + statement.version;
    return false;
  }
  // Each key signs this same payload, which is appended unchanged below. The signatures do not
  // cover one another or their own line, so adding a key leaves the signatures of the others
  // valid.
  std::string payload = StatementLine(statement);
  payload += '\n';
  payload.append(metadata_bytes);

  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.StartObject();
  writer.Key("signatures");
  writer.StartArray();
  for (const SigningKey* key : keys) {
    std::string signature;
    if (!key || !key->sign(payload, &signature)) {
      *error = "OpenSSL could not sign";
      return false;
    }
    writer.StartObject();
    WriteText(writer, "key", key->publicKey().id);
    WriteText(writer, "signature", Base64(signature));
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  envelope->assign(buffer.GetString(), buffer.GetSize());
  *envelope += '\n';
  envelope->append(payload);
  return true;
}

const char* EnvelopeCheckName(EnvelopeCheck check) {
  switch (check) {
    case EnvelopeCheck::kValid:
      return "valid";
    case EnvelopeCheck::kMalformed:
      return "malformed signed metadata";
    case EnvelopeCheck::kMissingSignature:
      return "missing signature";
    case EnvelopeCheck::kUnknownKey:
      return "unknown key";
    case EnvelopeCheck::kBadSignature:
      return "bad signature";
  }
  return "unknown check";
}

// kValid means that one signature by a key of the trusted parameter verified and the payload read
// well. The sequence and the two times are handed over in the statement and are not compared with
// anything here. On other results, release is unchanged and detail says why.
EnvelopeCheck OpenSignedRelease(std::string_view envelope,
                                const std::vector<PublicKey>& trusted,
                                SignedRelease* release,
                                std::string* detail) {
  // The signatures' line, then the payload: the payload's bytes are the signed bytes themselves.
  const size_t line_end = envelope.find('\n');
  if (line_end == std::string_view::npos || line_end > kMaxSignatureLine) {
    *detail = "the signed metadata does not start with a line of signatures";
    return EnvelopeCheck::kMalformed;
  }
  const std::string_view payload = envelope.substr(line_end + 1);
  rapidjson::Document document;
  document.Parse<rapidjson::kParseValidateEncodingFlag>(envelope.data(), line_end);
  if (document.HasParseError() || !document.IsObject()) {
    *detail = "the signed metadata's first line is not a JSON object";
    return EnvelopeCheck::kMalformed;
  }
  const auto signatures_member = document.FindMember("signatures");
  if (signatures_member == document.MemberEnd() || !signatures_member->value.IsArray() ||
      signatures_member->value.Empty()) {
    *detail = "the signed metadata has no signature";
    return EnvelopeCheck::kMissingSignature;
  }
  const auto& signatures = signatures_member->value;
  // Bounds the number of signatures to verify before the first of them is looked at.
  if (signatures.Size() > kMaxSignatures) {
    *detail = "the signed metadata has more than " + std::to_string(kMaxSignatures) + " signatures";
    return EnvelopeCheck::kMalformed;
  }
  std::string key_ids;
  std::string failed_key;
  const PublicKey* verified = nullptr;
  for (const rapidjson::Value& item : signatures.GetArray()) {
    if (!item.IsObject() || !item.HasMember("key") || !item["key"].IsString() ||
        !item.HasMember("signature") || !item["signature"].IsString()) {
      *detail = "a signature is not {\"key\", \"signature\"}";
      return EnvelopeCheck::kMalformed;
    }
    const std::string id(item["key"].GetString(), item["key"].GetStringLength());
    // Cut to the length of a KeyId, as the text of an id in the envelope can have another length.
    key_ids += (key_ids.empty() ? "" : ", ") + id.substr(0, 16);
    // The id in the envelope only selects candidates; the key bytes come from the caller's list.
    // This loop has no early end, so keys that share an id are all tried.
    for (const PublicKey& key : trusted) {
      if (key.id != id)
        continue;
      std::string signature;
      if (DecodeBase64(
              std::string_view(item["signature"].GetString(), item["signature"].GetStringLength()),
              &signature) &&
          Verify(key, payload, signature)) {
        verified = &key;
      } else {
        // A failure does not end the search: if key A's signature fails and key B's verifies, the
        // result can still be kValid.
        failed_key = id;
      }
    }
    if (verified)
      break;
  }
  if (!verified) {
    // A known key whose signature failed is reported ahead of unknown keys when both occurred;
    // failed_key holds the last such id.
    if (!failed_key.empty()) {
      *detail = "the signature by key " + failed_key + " does not verify";
      return EnvelopeCheck::kBadSignature;
    }
    *detail = "signed by key " + key_ids + ", none of them trusted";
    return EnvelopeCheck::kUnknownKey;
  }
  SignedRelease read;
  read.key_id = verified->id;
  if (!ReadPayload(payload, &read, detail))
    return EnvelopeCheck::kMalformed;
  *release = std::move(read);
  return EnvelopeCheck::kValid;
}
