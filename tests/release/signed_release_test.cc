// The signed envelope of a release's metadata: what one key signs only that key's trusted public
// key opens, and a change of any byte of the envelope is never taken for the signed release.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "release/signed_release.h"

namespace {

ReleaseMetadata Sample() {
  ReleaseMetadata metadata;
  metadata.product = "player-win";
  metadata.branch = "beta";
  metadata.version = "1.4.0";
  ReleaseFile exe;
  exe.name = "lib/Corvanta.exe";
  exe.size = 1000;
  exe.sha256 = std::string(64, 'a');
  exe.md5 = std::string(32, 'b');
  exe.access_mode = "0755";
  exe.compressed = StoredObject{400, std::string(64, 'c')};
  exe.patches = {FilePatch{std::string(64, 'e'), std::string(32, 'f'),
                           StoredObject{90, std::string(64, '1')}}};
  metadata.files = {exe};
  metadata.removed = {RemovedFile{"lib/old.so", false, true}};
  return metadata;
}

ReleaseStatement Statement() {
  return ReleaseStatement{"player-win", "beta", "1.4.0", 7, 1767225600, 1769817600};
}

std::string SampleBytes() {
  std::string bytes;
  std::string error;
  EXPECT_TRUE(WriteReleaseMetadata(Sample(), &bytes, &error)) << error;
  return bytes;
}

SigningKey MakeKey() {
  SigningKey key;
  std::string pem;
  std::string error;
  EXPECT_TRUE(SigningKey::Make(&key, &pem, &error)) << error;
  return key;
}

std::string Base64(const std::string& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  text.resize(static_cast<size_t>(EVP_EncodeBlock(
      reinterpret_cast<unsigned char*>(text.data()),
      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()))));
  return text;
}

// The signatures' line of an envelope: `key`'s signature of `payload` (no check of what the payload
// says).
std::string SignatureLine(const std::string& payload, const SigningKey& key) {
  std::string signature;
  EXPECT_TRUE(key.sign(payload, &signature));
  return R"({"signatures":[{"key":")" + key.publicKey().id + R"(","signature":")" +
         Base64(signature) + R"("}]})";
}

std::string EnvelopeOf(const std::string& payload, const SigningKey& key) {
  return SignatureLine(payload, key) + "\n" + payload;
}

std::string Sign(const std::vector<const SigningKey*>& keys,
                 const ReleaseStatement& statement = Statement()) {
  std::string envelope;
  std::string error;
  EXPECT_TRUE(SignRelease(keys, statement, SampleBytes(), &envelope, &error)) << error;
  return envelope;
}

EnvelopeCheck Open(const std::string& envelope,
                   const std::vector<PublicKey>& trusted,
                   SignedRelease* release = nullptr) {
  SignedRelease opened;
  std::string detail;
  const EnvelopeCheck check = OpenSignedRelease(envelope, trusted, &opened, &detail);
  EXPECT_EQ(check == EnvelopeCheck::kValid, detail.empty()) << detail;
  if (release)
    *release = opened;
  return check;
}

TEST(SignedReleaseTest, ATrustedKeyOpensWhatItSignedWithEveryMemberOfTheRelease) {
  const SigningKey old_key = MakeKey();
  const SigningKey new_key = MakeKey();
  ASSERT_NE(old_key.publicKey(), new_key.publicKey());
  // Signed by two keys while launchers move over: each key alone opens it.
  const std::string envelope = Sign({&old_key, &new_key});
  for (const SigningKey* key : {&old_key, &new_key}) {
    SignedRelease release;
    ASSERT_EQ(Open(envelope, {key->publicKey()}, &release), EnvelopeCheck::kValid);
    EXPECT_EQ(release.statement, Statement());
    EXPECT_EQ(release.metadata, Sample());
    EXPECT_EQ(release.metadata_bytes, SampleBytes());
    EXPECT_EQ(release.key_id, key->publicKey().id);
  }
  EXPECT_EQ(Open(Sign({&new_key}), {old_key.publicKey(), new_key.publicKey()}),
            EnvelopeCheck::kValid);
}

TEST(SignedReleaseTest, AChangedByteAnywhereIsNeverTheSignedRelease) {
  const SigningKey key = MakeKey();
  const std::string envelope = Sign({&key});
  ASSERT_EQ(Open(envelope, {key.publicKey()}), EnvelopeCheck::kValid);
  // Every byte of the envelope's text, and every byte of the payload it carries.
  for (size_t at = 0; at < envelope.size(); ++at) {
    std::string changed = envelope;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_NE(Open(changed, {key.publicKey()}), EnvelopeCheck::kValid) << "envelope byte " << at;
  }
  // Every bit of the payload's case, under the signature of the real payload.
  const size_t line_end = envelope.find('\n');
  ASSERT_NE(line_end, std::string::npos);
  for (size_t at = line_end + 1; at < envelope.size(); ++at) {
    std::string changed = envelope;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_EQ(Open(changed, {key.publicKey()}), EnvelopeCheck::kBadSignature)
        << "payload byte " << at;
  }
}

TEST(SignedReleaseTest, EachRuleOfTheCheckIsToldApart) {
  const SigningKey key = MakeKey();
  const SigningKey stranger = MakeKey();
  struct Case {
    const char* what;
    std::string envelope;
    EnvelopeCheck expected;
  };
  const std::string good = Sign({&key});
  const std::string payload = good.substr(good.find('\n') + 1);
  const std::string other_line = [&] {
    const std::string other = Sign({&key}, {"player-win", "beta", "1.4.0", 8, 1, 2});
    return other.substr(0, other.find('\n'));
  }();
  const std::string statement_line =
      R"({"type":"corvanta-signed-release","format":1,"product":"player-win","branch":"beta",)"
      R"("version":"1.4.0","sequence":7,"signed_at":1767225600,"expires_at":1769817600})";
  const std::vector<Case> cases = {
      {"not JSON", "signed\n" + payload, EnvelopeCheck::kMalformed},
      {"no line of signatures", payload.substr(0, payload.find('\n')), EnvelopeCheck::kMalformed},
      {"a line of signatures too long", std::string(20000, ' ') + "{}\n" + payload,
       EnvelopeCheck::kMalformed},
      {"no signatures member", "{}\n" + payload, EnvelopeCheck::kMissingSignature},
      {"no signature", "{\"signatures\":[]}\n" + payload, EnvelopeCheck::kMissingSignature},
      {"a signature of another form", "{\"signatures\":[{\"key\":1}]}\n" + payload,
       EnvelopeCheck::kMalformed},
      {"signed by a key not trusted", Sign({&stranger}), EnvelopeCheck::kUnknownKey},
      {"the trusted key's signature of another payload", other_line + "\n" + payload,
       EnvelopeCheck::kBadSignature},
      {"a stranger's signature beside the trusted one", Sign({&stranger, &key}),
       EnvelopeCheck::kValid},
      {"a signed payload without its statement", EnvelopeOf(SampleBytes(), key),
       EnvelopeCheck::kMalformed},
      {"a signed statement of another version",
       EnvelopeOf(R"({"type":"corvanta-signed-release","format":1,"product":"player-win",)"
                  R"("branch":"beta","version":"1.5.0","sequence":7,"signed_at":1767225600,)"
                  R"("expires_at":1769817600})"
                  "\n" +
                      SampleBytes(),
                  key),
       EnvelopeCheck::kMalformed},
      {"a signed statement with a space in it",
       EnvelopeOf(" " + statement_line + "\n" + SampleBytes(), key), EnvelopeCheck::kMalformed},
      {"signed metadata not in canonical form",
       EnvelopeOf(statement_line + "\n" + SampleBytes() + " ", key), EnvelopeCheck::kMalformed},
      {"the statement and the metadata as signed",
       EnvelopeOf(statement_line + "\n" + SampleBytes(), key), EnvelopeCheck::kValid},
  };
  for (const Case& item : cases)
    EXPECT_EQ(Open(item.envelope, {key.publicKey()}), item.expected) << item.what;
  EXPECT_EQ(Open(good, {}), EnvelopeCheck::kUnknownKey);
}

TEST(SignedReleaseTest, SigningRefusesMetadataOfAnotherRelease) {
  const SigningKey key = MakeKey();
  std::string envelope;
  std::string error;
  EXPECT_FALSE(SignRelease({&key}, {"player-win", "release", "1.4.0", 1, 0, 1}, SampleBytes(),
                           &envelope, &error));
  EXPECT_FALSE(SignRelease({&key}, Statement(), SampleBytes() + "\n", &envelope, &error));
  EXPECT_FALSE(SignRelease({}, Statement(), SampleBytes(), &envelope, &error));
}

TEST(SignedReleaseTest, AKeyFileGivesBackItsKey) {
  SigningKey made;
  std::string pem;
  std::string error;
  ASSERT_TRUE(SigningKey::Make(&made, &pem, &error)) << error;
  EXPECT_NE(pem.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
  SigningKey read;
  ASSERT_TRUE(SigningKey::Read(pem, &read, &error)) << error;
  EXPECT_EQ(read.publicKey(), made.publicKey());
  EXPECT_EQ(Open(Sign({&read}), {made.publicKey()}), EnvelopeCheck::kValid);
  for (const std::string& text : {std::string(), std::string("not a key"), pem.substr(0, 60)}) {
    SigningKey none;
    EXPECT_FALSE(SigningKey::Read(text, &none, &error)) << text;
    EXPECT_FALSE(none.valid());
  }
}

TEST(SignedReleaseTest, PublicKeysAreReadOnlyInTheirTextForm) {
  const SigningKey key = MakeKey();
  const std::string text = PublicKeyText(key.publicKey());
  ASSERT_EQ(text.size(), 8u + 44u);
  PublicKey read;
  std::string error;
  ASSERT_TRUE(ParsePublicKeyText(text, &read, &error)) << error;
  EXPECT_EQ(read, key.publicKey());
  EXPECT_EQ(read.id.size(), 16u);

  const std::string base64 = text.substr(8);
  for (const std::string& bad :
       {base64, "ed25519:" + base64.substr(0, 40), "ed25519:" + base64 + "AAAA",
        "ED25519:" + base64, " " + text, text + " ", "ed25519:" + base64.substr(0, 42) + "==",
        "ed25519:" + base64.substr(0, 43) + "B", std::string("ed25519:")}) {
    EXPECT_FALSE(ParsePublicKeyText(bad, &read, &error)) << bad;
  }

  const SigningKey other = MakeKey();
  std::vector<PublicKey> keys;
  ASSERT_TRUE(
      ParsePublicKeyList(" " + text + " , " + PublicKeyText(other.publicKey()), &keys, &error))
      << error;
  EXPECT_EQ(keys, (std::vector<PublicKey>{key.publicKey(), other.publicKey()}));
  EXPECT_TRUE(ParsePublicKeyList("  ", &keys, &error));
  EXPECT_TRUE(keys.empty());
  for (const std::string& bad : {text + ",", text + ",," + text, "," + text, text + ",x"})
    EXPECT_FALSE(ParsePublicKeyList(bad, &keys, &error)) << bad;
}

}  // namespace
