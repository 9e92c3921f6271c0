// Signed releases on the operator's side: keygen's key files, the signed metadata that publish and
// resign store beside a release, and what the service then lists and serves of it.

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <boost/filesystem/operations.hpp>

#include "release/content_digests.h"
#include "release/signed_release.h"
#include "release/store_layout.h"
#include "tests/service/publish_fixture.h"

namespace fs = boost::filesystem;

namespace {

// The exit status and the two output streams of one finished command. The streams stay apart
// because a key is read from one and a refusal's reason from the other. The status starts at -1,
// so a run that was never filled in cannot pass for a success, which is 0.
struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Waits for the process before it reads the output, so both streams are taken from a command that
// has ended.
CommandRun RunCommand(const std::string& command, const std::vector<std::string>& arguments) {
  PublishProcess process(arguments, command);
  CommandRun run;
  run.status = process.wait();
  run.out = process.out();
  run.err = process.err();
  return run;
}

// Adds key files in the temporary folder to the publish fixture, and one helper that follows a
// signed release from the list through the service to its opened statement.
class SigningTest : public PublishTest {
 protected:
  // Makes a key pair with keygen; gives the public key as printed.
  PublicKey keygen(const std::string& name) {
    const std::string path = temp_.path().string() + "/" + name;
    const CommandRun run = RunCommand("keygen", {"--out", path});
    EXPECT_EQ(run.status, 0) << run.err;
    PublicKey key;
    std::string error;
    // Only the first line is parsed as the key. Without a newline, find gives npos and substr
    // takes the whole output.
    EXPECT_TRUE(ParsePublicKeyText(run.out.substr(0, run.out.find('\n')), &key, &error)) << run.out;
    // The first newline must also be the last character: in an output of 10 characters, it stands
    // at index 9. A second line would put it earlier.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line: " << run.out;
    return key;
  }
  std::string keyPath(const std::string& name) const { return temp_.path().string() + "/" + name; }

  // The signed metadata the branch's list names, fetched from the service and opened with `key`.
  SignedRelease listedRelease(const std::string& branch,
                              const PublicKey& key,
                              std::string* url = nullptr) {
    const rapidjson::Document list = checkUpdate("player-win", "0", branch);
    const auto& response = list["response"];
    EXPECT_TRUE(response.HasMember("signed_metadata"));
    // EXPECT_TRUE records the failure but goes on, and a fatal ASSERT cannot be used in a function
    // that returns a value. Leaving here keeps the code below from reading a member that is not
    // there.
    if (!response.HasMember("signed_metadata"))
      return {};
    const std::string listed = response["signed_metadata"].GetString();
    if (url)
      *url = listed;
    const HttpAnswer answer = CurlGet(listed);
    EXPECT_EQ(answer.status, 200) << listed;
    // The object the branch's history names, served as it is stored.
    const std::string sha256 = history("player-win", branch).releases.at(0).signed_metadata;
    const std::string object = "/.store/" + StoreObjectPath(sha256);
    // Only the end of the URL is compared, so the host and any prefix may vary. With a URL of 100
    // characters and an object path of 80, the comparison starts at 20. The min keeps the
    // subtraction from wrapping round when the URL is the shorter one.
    EXPECT_EQ(listed.substr(listed.size() - std::min(listed.size(), object.size())), object);
    // The history names the object by the hash of its content, so this ties the served bytes to
    // that entry.
    EXPECT_EQ(Sha256Hex(answer.body), sha256);
    SignedRelease release;
    std::string detail;
    EXPECT_EQ(OpenSignedRelease(answer.body, {key}, &release, &detail), EnvelopeCheck::kValid)
        << detail;
    return release;
  }
};

TEST_F(SigningTest, KeygenWritesAPrivateFileOnceAndPrintsItsPublicKey) {
  // The mode is set at creation, whatever the operator's umask lets through.
  const mode_t umask_before = ::umask(0);
  // The command inherits the umask, and a mask of 0 filters nothing out. Under a mask of 077, even
  // a file created with 0666 would end up 0600 and hide a wrong mode.
  const PublicKey key = keygen("release.key");
  ::umask(umask_before);
  struct stat info {};
  ASSERT_EQ(::stat(keyPath("release.key").c_str(), &info), 0);
  // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so the mode
  // must be exactly 0600.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  const std::string pem = FileBytes(keyPath("release.key"));
  SigningKey read;
  std::string error;
  ASSERT_TRUE(SigningKey::Read(pem, &read, &error)) << error;
  EXPECT_EQ(read.publicKey(), key);

  // Never over an existing file, nor through a link to one.
  const CommandRun again = RunCommand("keygen", {"--out", keyPath("release.key")});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("never replaced"), std::string::npos) << again.err;
  // The bytes are compared as well as the status, since a command could fail after it had already
  // truncated the file.
  EXPECT_EQ(FileBytes(keyPath("release.key")), pem);
  // The link dangles: its target does not exist. An existence check that follows links would find
  // nothing there, and a plain create would then write the key at the target.
  fs::create_symlink(keyPath("elsewhere"), keyPath("link.key"));
  EXPECT_EQ(RunCommand("keygen", {"--out", keyPath("link.key")}).status, 1);
  EXPECT_FALSE(fs::exists(keyPath("elsewhere")));
  // A missing option gives 2, unlike the refusals above, which give 1.
  EXPECT_EQ(RunCommand("keygen", {}).status, 2);
}

// Follows one branch through its signings: the first publish takes sequence 1, the second 2,
// resign 3, an unsigned publish none, and the last signed publish 4.
TEST_F(SigningTest, EachSigningOfABranchTakesTheNextSequenceAndResignExtendsTheExpiry) {
  const PublicKey key = keygen("release.key");
  const PublicKey second = keygen("second.key");
  ASSERT_EQ(
      publish(writeSample(1), "player-win", "release", {"--sign-key", keyPath("release.key")}), 0);
  ASSERT_EQ(publish(writeSample(1), "player-win", "beta"), 0);
  startService();

  // Unsigned: the list is as it always was.
  EXPECT_FALSE(checkUpdate("player-win", "0", "beta")["response"].HasMember("signed_metadata"));
  EXPECT_EQ(history("player-win", "beta").sequence, 0u);

  SignedRelease first = listedRelease("release", key);
  EXPECT_EQ(first.statement.product, "player-win");
  EXPECT_EQ(first.statement.branch, "release");
  EXPECT_EQ(first.statement.version, "1");
  EXPECT_EQ(first.statement.sequence, 1u);
  // Without --expires-days the period is 30 days, or 2592000 seconds. Taking the difference of the
  // two times keeps the check independent of the clock.
  EXPECT_EQ(first.statement.expires_at - first.statement.signed_at, 30 * 86400);
  EXPECT_EQ(first.metadata_bytes,
            metadataBytes(history("player-win", "release").releases[0].metadata));

  // Signed by two keys, expiring sooner.
  ASSERT_EQ(publish(writeSample(2), "player-win", "release",
                    {"--sign-key", keyPath("release.key"), "--sign-key", keyPath("second.key"),
                     "--expires-days", "5"}),
            0);
  const SignedRelease second_release = listedRelease("release", second);
  EXPECT_EQ(second_release.statement.version, "2");
  EXPECT_EQ(second_release.statement.sequence, 2u);
  EXPECT_EQ(second_release.statement.expires_at - second_release.statement.signed_at, 5 * 86400);
  // Each key opens the release alone and gives the same statement, so either one is enough for a
  // reader who holds only that key.
  EXPECT_EQ(listedRelease("release", key).statement, second_release.statement);

  // Signed again: the same metadata, a later expiry, the next sequence; the list names the new
  // signed metadata at once, and the old one leaves the store.
  std::string old_url;
  listedRelease("release", key, &old_url);
  // Read before resign runs, because afterwards the same history entry names the new object.
  const std::string old_signed = history("player-win", "release").releases[0].signed_metadata;
  const CommandRun resign = RunCommand(
      "resign", {"--releases", releasesRoot(), "--product", "player-win", "--branch", "release",
                 "--sign-key", keyPath("release.key"), "--expires-days", "60"});
  ASSERT_EQ(resign.status, 0) << resign.err;
  EXPECT_NE(resign.out.find("sequence 3"), std::string::npos) << resign.out;
  const BranchHistory after = history("player-win", "release");
  EXPECT_EQ(after.sequence, 3u);
  std::string new_url;
  const SignedRelease resigned = listedRelease("release", key, &new_url);
  EXPECT_NE(new_url, old_url);
  EXPECT_EQ(resigned.statement.sequence, 3u);
  EXPECT_EQ(resigned.statement.version, "2");
  EXPECT_EQ(resigned.metadata_bytes, second_release.metadata_bytes);
  // The new period replaces the old one: the span is 60 days, not 5 + 60 = 65.
  EXPECT_EQ(resigned.statement.expires_at - resigned.statement.signed_at, 60 * 86400);
  EXPECT_GT(resigned.statement.expires_at, second_release.statement.expires_at);
  EXPECT_FALSE(fs::exists(storePath(old_signed)));
  EXPECT_EQ(CurlGet(old_url).status, 404);

  // A publish without a key keeps the branch's sequence for the next signing.
  ASSERT_EQ(publish(writeSample(3), "player-win", "release"), 0);
  EXPECT_FALSE(checkUpdate("player-win", "0", "release")["response"].HasMember("signed_metadata"));
  ASSERT_EQ(
      publish(writeSample(4), "player-win", "release", {"--sign-key", keyPath("release.key")}), 0);
  EXPECT_EQ(listedRelease("release", key).statement.sequence, 4u);

  // Nothing of a private key is in the releases folder the service serves.
  for (fs::recursive_directory_iterator it(releasesRoot()), end; it != end; ++it) {
    if (fs::is_regular_file(it->path())) {
      // A private key in PEM form carries these words in its header line, so a copy inside any
      // stored file would show up here.
      EXPECT_EQ(FileBytes(it->path().string()).find("PRIVATE KEY"), std::string::npos)
          << it->path();
    }
  }
}

// Status 7 from the command makes publish itself return 1. The sequence is already in the metadata
// the command receives, but the branch records it only if the publish goes through.
TEST_F(SigningTest, TheBeforeSwitchCommandIsGivenTheSignedMetadataAndARefusalTakesNoSequence) {
  const PublicKey key = keygen("release.key");
  const std::string seen = (temp_.path() / "seen").string();
  // The copy is made before the exit, so the test can open what the command was given even though
  // the publish is refused.
  const std::vector<std::string> refusing = {"--sign-key", keyPath("release.key"),
                                             "--before-switch", "cp \"$5\" '" + seen + "'; exit 7"};
  std::string out;
  std::string err;
  EXPECT_EQ(publish(writeSample(1), "player-win", "release", refusing, &out, &err), 1) << err;
  SignedRelease given;
  std::string detail;
  ASSERT_EQ(OpenSignedRelease(FileBytes(seen), {key}, &given, &detail), EnvelopeCheck::kValid)
      << detail;
  EXPECT_EQ(given.statement.sequence, 1u);
  EXPECT_EQ(history("player-win", "release").releases.size(), 0u);

  ASSERT_EQ(
      publish(writeSample(1), "player-win", "release", {"--sign-key", keyPath("release.key")}), 0);
  // The refused attempt was also signed with 1. Had it used the number up, this would be 2.
  EXPECT_EQ(history("player-win", "release").sequence, 1u);
  // Unsigned, $5 is empty.
  EXPECT_EQ(publish(writeSample(2), "player-win", "release",
                    {"--before-switch", "test -z \"$5\" || exit 9; exit 7"}, &out, &err),
            1);
  // Publish returns 1 whether the command ends with 9 or 7, so only the message tells them apart.
  // Status 7 means the test for an empty $5 held.
  EXPECT_NE(err.find("ended with status 7"), std::string::npos) << err;
}

// Runs a table of refusals, with status 1 or 2 as each case expects, and checks after each that
// the branch still has no release.
TEST_F(SigningTest, WhatCannotBeSignedIsRefused) {
  keygen("release.key");
  // The temporary stream closes at the end of the statement, so the text is in the file before a
  // command reads it.
  std::ofstream(keyPath("not.key")) << "not a key\n";
  struct Case {
    const char* what;
    const char* command;
    std::vector<std::string> arguments;
    int status;
  };
  const std::string releases = releasesRoot();
  // The last case needs a branch without releases, so it relies on the publishes before it having
  // left nothing behind.
  const std::vector<Case> cases = {
      {"a key file that is no key", "publish",
       publishArguments(writeSample(1), "player-win", "release",
                        {"--sign-key", keyPath("not.key")}),
       1},
      {"a missing key file", "publish",
       publishArguments(writeSample(1), "player-win", "release", {"--sign-key", keyPath("none")}),
       1},
      {"an expiry of no days", "publish",
       publishArguments(writeSample(1), "player-win", "release",
                        {"--sign-key", keyPath("release.key"), "--expires-days", "0"}),
       2},
      {"resign without a key",
       "resign",
       {"--releases", releases, "--product", "player-win", "--branch", "release"},
       2},
      {"resign of a branch never published",
       "resign",
       {"--releases", releases, "--product", "player-win", "--branch", "release", "--sign-key",
        keyPath("release.key")},
       1},
  };
  for (const Case& item : cases) {
    const CommandRun run = RunCommand(item.command, item.arguments);
    EXPECT_EQ(run.status, item.status) << item.what << ": " << run.err;
    EXPECT_EQ(history("player-win", "release").releases.size(), 0u) << item.what;
  }
}

}  // namespace
