// Signed releases end to end: releases published and signed with the real publish command, the
// real updater run with trusted keys, and a hostile service (the canned server) that answers with
// lists and signed metadata that do not go together. Every refusal comes before any download.

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <boost/filesystem/operations.hpp>

#include "release/signed_release.h"
#include "tests/headless/headless_fixture.h"
#include "tests/support/temp_folder.h"
#if defined(_WIN32)
#include "tests/support/host_shell_win.h"
#endif

namespace {

namespace fs = boost::filesystem;

// The one file whose content differs between versions, and so the one the patch checks look at.
constexpr char kText[] = "assets/data.txt";
// Kept in the user folder beside the installed files, so expectVersion() has to count it among
// them.
constexpr char kSequenceFile[] = ".corvanta-release-sequence";
constexpr int kUpdateFailedExitCode = 2;

// Text that compresses, so that it gets a compressed copy and, between versions, a patch.
std::string Text(int version) {
  static const char* const kWords[] = {"alpha", "river", "stone", "cloud",
                                       "frame", "pixel", "ember", "glass"};
  // The fixed seed gives every call the same base text, so two versions differ only in the
  // replacements below.
  std::mt19937 generator(7);
  std::string text;
  // At least 262144 characters, which leaves room for the edits up to version 13 (at 260000);
  // version 14 would start past the end and make replace() throw.
  while (text.size() < (256 << 10)) {
    text += kWords[generator() % 8];
    text += generator() % 9 == 0 ? '\n' : ' ';
  }
  // Edits add up: version 1 is the base text, version 2 changes it at 40000, and version 3 at
  // 40000 and 60000. "version 2   " is 12 characters long, so the text keeps its length for
  // one-digit versions.
  for (int v = 2; v <= version; ++v)
    text.replace(static_cast<size_t>(v) * 20000, 12, "version " + std::to_string(v) + "   ");
  return text;
}

// The files of a version by name. publish() writes them and expectVersion() compares the install
// with them, so both must get the same bytes from each call.
std::map<std::string, std::string> Release(int version) {
  return {{kPlayerName, PlayerProgram()}, {kText, Text(version)}};
}

std::string ToText(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// A reference service, a fresh signing key, and an updater that trusts just that key. Tests
// publish versions into the service's releases folder, run the updater against it and compare the
// user folder with Release(version).
class SignedUpdateTest : public HeadlessUpdateTest {
 protected:
  // Not done in a constructor, because ASSERT_TRUE returns from its function; a fatal failure here
  // also keeps the test body from running.
  void SetUp() override {
    startReferenceService();
    std::string pem;
    std::string error;
    ASSERT_TRUE(SigningKey::Make(&key_, &pem, &error)) << error;
    WriteFile(keyFile(), pem);
    trust({PublicKeyText(key_.publicKey())});
  }

  fs::path keyFile() const { return root() / "release.key"; }

  // The launcher's CORVANTA_RELEASE_KEYS for the next runs.
  void trust(const std::vector<std::string>& keys) {
    // Keys are joined with commas. An empty list still sets the variable, to nothing, and the
    // updater then installs without asking for a signature.
    std::string text;
    for (const std::string& key : keys)
      text += (text.empty() ? "" : ",") + key;
    // Replaces the whole environment of later runs, so the last call counts and entries set by
    // other means are lost.
    environment_ = {"CORVANTA_RELEASE_KEYS=" + text};
  }

  // Publishes version `version` on `branch` with the publish command, signed with the test's key
  // unless `sign` is false (on the host under Wine, like the service).
  void publish(int version, const std::string& branch = "release", bool sign = true) {
    // Branch and version are both in the name, so that version 3 on beta and version 3 on release
    // do not share a folder.
    const fs::path folder = root() / ("publish-" + branch + "-" + std::to_string(version));
    for (const auto& [name, content] : Release(version))
      WriteFile(folder / name, content, name == kPlayerName);
    // kPlayerAccessModes is a ready JSON member, so version 2 gives {"version":"2.0",...} with the
    // modes after the comma.
    WriteFile(folder / "release.json",
              "{\"version\":\"" + std::to_string(version) + ".0\"," + kPlayerAccessModes + "}");
#if defined(_WIN32)
    // The command runs in the host's shell, which needs the host's form of each path.
    const std::string key = ShellQuoted(HostPathOf(keyFile()));
    const std::string command = ShellQuoted(CORVANTA_HOST_SERVICE) + " publish --releases " +
                                ShellQuoted(HostPathOf(releasesRoot())) + " --from " +
                                ShellQuoted(HostPathOf(folder));
#else
    // Plain single quotes do for these paths as long as none of them contains a single quote.
    const std::string key = "'" + keyFile().string() + "'";
    const std::string command = std::string("'") + CORVANTA_SERVICE_BINARY +
                                "' publish --releases '" + releasesRoot() + "' --from '" +
                                folder.string() + "'";
#endif
    const std::string options = " --product player-win --branch " + branch +
                                " --level 3 --patch-level 3 --jobs 2" +
                                (sign ? " --sign-key " + key : std::string()) + " >/dev/null";
#if defined(_WIN32)
    ASSERT_EQ(RunHostShell(command + options, 300), 0) << command + options;
#else
    // A failure here returns from publish() only; the calling test goes on and will fail at its
    // next check of the version.
    ASSERT_EQ(std::system((command + options).c_str()), 0) << command + options;
#endif
  }

  // The list the reference service answers now for `branch`, and the signed metadata it names.
  struct Answer {
    std::string list;
    // One line of JSON with the signatures, then a newline and the signed payload; the hostile
    // cases cut it at that newline. Empty when the list names no signed metadata.
    std::string envelope;
  };
  Answer answer(const std::string& branch = "release") {
    Answer result;
    // The product as the launcher names it on a branch other than release.
    const std::string product =
        branch == "release" ? "player-win" : Md5sumOfText("player-win_corvanta");
    result.list = CurlGet(url("/updater/check_update.json?product=" + product +
                              "&version=0&branch=" + branch))
                      .body;
    rapidjson::Document document;
    document.Parse(result.list.c_str());
    EXPECT_TRUE(document.IsObject() && document["response"].HasMember("signed_metadata"))
        << result.list;
    // The expectation above does not stop the function, and ASSERT cannot be used where a value is
    // returned, so the condition is tested again before the member is read.
    if (!document.HasParseError() && document["response"].HasMember("signed_metadata"))
      result.envelope = CurlGet(document["response"]["signed_metadata"].GetString()).body;
    return result;
  }

  // Checks the envelope against the test's own key and returns its content; after a failed check
  // the caller gets whatever was filled in, and the test is marked failed.
  SignedRelease open(const std::string& envelope) {
    SignedRelease release;
    std::string detail;
    EXPECT_EQ(OpenSignedRelease(envelope, {key_.publicKey()}, &release, &detail),
              EnvelopeCheck::kValid)
        << detail;
    return release;
  }

  // Empty until a run has left the file, so a search in it then fails without an exception.
  std::string acceptedSequences() const {
    return fs::exists(userFolder() / kSequenceFile) ? ReadFileText(userFolder() / kSequenceFile)
                                                    : std::string();
  }

  // Requires the exact bytes of each file and no others, plus the sequence file. It therefore
  // suits runs with trusted keys; a run without keys leaves no sequence file.
  void expectVersion(int version) {
    std::set<std::string> names = {kSequenceFile};
    for (const auto& [name, content] : Release(version)) {
      names.insert(name);
      EXPECT_EQ(ReadFileText(userFolder() / name), content) << name << " of version " << version;
    }
    expectInstalledExactly(userFolder(), names);
  }

  // Filled by SetUp(). publish() signs with the copy in keyFile(), while open() and the hostile
  // cases use this object, so the two must stay the same key.
  SigningKey key_;
};

// The rule is the text the log gives between "is refused: " and the next colon. The checks cover
// the exit code, the last printed line and the log, so that a run failing for another reason does
// not pass.
void ExpectRefusedBeforeAnyDownload(const HeadlessRun& run, const std::string& rule) {
  EXPECT_EQ(run.exitCode, kUpdateFailedExitCode);
  EXPECT_EQ(run.output.empty() ? std::string() : run.output.back(), kCheckFailedText);
  EXPECT_FALSE(run.printed(kDownloadingText));
  EXPECT_FALSE(run.player);
  EXPECT_EQ(run.loggedCount(
                "SignedReleaseCheck: the release of player-win/release is refused: " + rule + ": "),
            1u)
      << testing::PrintToString(run.log);
  // Records of fetched files read like "assets/data.txt came as a patch:", so this text stands for
  // any file obtained.
  EXPECT_FALSE(run.logged(" came "));
}

TEST_F(SignedUpdateTest, ASignedReleaseInstallsAndUpdatesThroughItsSignedPatches) {
  publish(1);
  HeadlessRun result = run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.logged("is signed by key " + key_.publicKey().id + ", sequence 1,"));
  expectVersion(1);
  // The first release published on a branch has sequence 1, the next one 2; the file keeps the
  // last one accepted.
  EXPECT_NE(acceptedSequences().find(R"("branch":"release","sequence":1})"), std::string::npos)
      << acceptedSequences();

  publish(2);
  result = run();
  EXPECT_EQ(result.exitCode, 0);
  // Version 1 is installed and the store holds both versions, so the changed file can come as a
  // patch.
  EXPECT_TRUE(result.logged(std::string(kText) + " came as a patch:"));
  expectVersion(2);
  EXPECT_NE(acceptedSequences().find(R"("sequence":2})"), std::string::npos);

  // The same signed release again: an equal sequence is taken.
  EXPECT_EQ(run().exitCode, 0);
  expectVersion(2);
}

// Damages the stored patch while the list and the signed metadata stay as published. The updater
// has to notice by the digest and fall back to the compressed copy, and the update still succeeds.
TEST_F(SignedUpdateTest, APatchWhoseBytesAreNotTheSignedOnesIsNeverDecoded) {
  publish(1);
  ASSERT_EQ(run().exitCode, 0);
  publish(2);
  const SignedRelease release = open(answer().envelope);
  std::string patch;
  for (const ReleaseFile& file : release.metadata.files) {
    if (file.name == kText && !file.patches.empty())
      patch = file.patches[0].object.sha256;
  }
  ASSERT_FALSE(patch.empty());
  // Objects lie under the first two characters of their digest: "ab12..." is at ab/ab12...
  const fs::path object =
      fs::path(releasesRoot()) / ".store" / "objects" / patch.substr(0, 2) / patch;
  // Makes sure that the owner may write, whatever mode the object was stored with.
  fs::permissions(object, fs::perms::owner_read | fs::perms::owner_write);
  std::string bytes = ReadFileText(object);
  // XOR with a value other than zero always changes the byte, and the size stays the same, so a
  // size check alone could not find it.
  bytes[bytes.size() / 2] ^= 0x5a;
  WriteFile(object, bytes);

  const HeadlessRun result = run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.logged("its SHA-256 is not the listed one"));
  EXPECT_TRUE(result.logged(std::string(kText) + " came as a compressed copy:"));
  expectVersion(2);
}

TEST_F(SignedUpdateTest, WithKeysAReleaseWithoutSignedMetadataIsRefusedAndWithoutKeysItInstalls) {
  // A plain release folder, and a branch published without a key: neither has signed metadata.
  addRelease("release", Release(1), std::string("\"version\":\"1.0\",") + kPlayerAccessModes);
  ExpectRefusedBeforeAnyDownload(run(), "missing signature");
  expectInstalledExactly(userFolder(), {});
  publish(1, "release", false);
  ExpectRefusedBeforeAnyDownload(run(), "missing signature");
  expectInstalledExactly(userFolder(), {});
  // A setting that names no key refuses everything rather than checking nothing.
  trust({"ed25519:not-a-key"});
  ExpectRefusedBeforeAnyDownload(run(), "no usable trusted keys");

  trust({});
  EXPECT_EQ(run().exitCode, 0);
  std::set<std::string> names;
  for (const auto& [name, content] : Release(1))
    names.insert(name);
  // The sequence file is absent from the expected names: without keys nothing is recorded as
  // accepted.
  expectInstalledExactly(userFolder(), names);
}

// A hostile service: it answers with a list and signed metadata of its own making.
struct Hostile {
  const char* what;
  const char* rule;
  // Changes the list (a parsed answer of the reference service) and the signed metadata it names.
  std::function<void(rapidjson::Document& list, std::string& envelope)> make;
};

// Each case takes the genuine answer for version 3, changes it and serves it to an install that
// stands at version 2. All cases share that install, so each one must leave its files and its
// accepted sequence as they were.
TEST_F(SignedUpdateTest, AHostileServiceIsRefusedBeforeAnyDownloadWithTheRuleItBroke) {
  // The install has accepted sequence 2 (version 2); version 3 is signed with sequence 3, and the
  // beta branch's release with its own sequence.
  publish(1);
  // Fetched before version 2 is published, since the service answers with the newest release; the
  // replay case needs this one.
  const Answer first = answer();
  ASSERT_EQ(run().exitCode, 0);
  publish(2);
  ASSERT_EQ(run().exitCode, 0);
  expectVersion(2);
  publish(3, "beta");
  const Answer beta = answer("beta");
  publish(3);
  const Answer third = answer();
  const SignedRelease signed_third = open(third.envelope);
  // Has to be above the accepted 2, or cases built on this statement could be refused for an older
  // sequence instead of the rule they name.
  ASSERT_EQ(signed_third.statement.sequence, 3u);

  SigningKey stranger;
  std::string pem;
  std::string error;
  ASSERT_TRUE(SigningKey::Make(&stranger, &pem, &error)) << error;
  // Signs any statement over version 3's unchanged metadata bytes, so a case differs from the
  // genuine release only in its key or statement.
  const auto sign = [&](const SigningKey& key, ReleaseStatement statement) {
    std::string envelope;
    EXPECT_TRUE(SignRelease({&key}, statement, signed_third.metadata_bytes, &envelope, &error))
        << error;
    return envelope;
  };
  // The return type is spelled out so that cases change the record in the list itself. An unknown
  // name fails the test but still returns a record, as a reference must refer to something.
  const auto file = [](rapidjson::Document& list, const std::string& name) -> rapidjson::Value& {
    for (rapidjson::Value& record : list["response"]["files"].GetArray()) {
      if (record["filename"].GetString() == name)
        return record;
    }
    ADD_FAILURE() << name << " is not listed";
    return list["response"]["files"][0];
  };
  const std::string other_md5(32, '0');
  const std::vector<Hostile> cases = {
      {"a digest that is not the signed one", "list differs from the signed metadata",
       [&](rapidjson::Document& list, std::string&) {
         // 32 characters, the length of an MD5 in hex, so that the value is well formed and merely
         // different.
         file(list, kText)["md5"].SetString(other_md5.c_str(), list.GetAllocator());
       }},
      {"a file the signed metadata does not have", "list differs from the signed metadata",
       [&](rapidjson::Document& list, std::string&) {
         // A deep copy under a new name: everything but the name is as in a signed file.
         rapidjson::Value extra(file(list, kText), list.GetAllocator());
         extra["filename"].SetString("lib/extra.so", list.GetAllocator());
         list["response"]["files"].PushBack(extra, list.GetAllocator());
       }},
      {"a signed file left out", "list differs from the signed metadata",
       [&](rapidjson::Document& list, std::string&) {
         auto& files = list["response"]["files"];
         for (auto it = files.Begin(); it != files.End(); ++it) {
           if (std::string((*it)["filename"].GetString()) == kText) {
             files.Erase(it);
             // Erase() invalidates the iterator, so the loop must not go on.
             break;
           }
         }
       }},
      {"a patch listed with a digest that is not the signed one",
       "list differs from the signed metadata",
       [&](rapidjson::Document& list, std::string&) {
         rapidjson::Value& record = file(list, kText);
         // Leaves only this lambda when it fails; the case then runs with an unchanged list.
         ASSERT_TRUE(record.HasMember("patches"));
         const std::string other(64, 'e');
         record["patches"][0]["sha256"].SetString(other.c_str(), list.GetAllocator());
       }},
      {"no signed metadata named", "missing signature",
       [](rapidjson::Document& list, std::string&) {
         list["response"].RemoveMember("signed_metadata");
       }},
      {"signed metadata without a signature", "missing signature",
       [](rapidjson::Document&, std::string& envelope) {
         // The text from the newline on is kept, so the payload is genuine and only the signatures
         // are gone.
         envelope = "{\"signatures\":[]}" + envelope.substr(envelope.find('\n'));
       }},
      {"signed by a key not trusted", "unknown key",
       [&](rapidjson::Document&, std::string& envelope) {
         ReleaseStatement statement = signed_third.statement;
         // Far above the accepted 2, so that the sequence cannot be the reason for the refusal.
         statement.sequence = 100;
         envelope = sign(stranger, statement);
       }},
      {"a trusted key's signature over other bytes", "bad signature",
       [&](rapidjson::Document&, std::string& envelope) {
         // The payload of a later expiry under the trusted key's signature of the real one.
         ReleaseStatement statement = signed_third.statement;
         statement.expires_at += 1000 * 86400;
         // The stranger's key serves only to get the payload bytes written; its signature line is
         // dropped below.
         const std::string later = sign(stranger, statement);
         envelope = envelope.substr(0, envelope.find('\n')) + later.substr(later.find('\n'));
       }},
      {"an older release's list and signed metadata replayed", "older sequence",
       [&](rapidjson::Document& list, std::string& envelope) {
         // List and envelope are both version 1's, so they agree and the signature is good; only
         // sequence 1 against the accepted 2 is wrong.
         list.Parse(first.list.c_str());
         envelope = first.envelope;
       }},
      {"an expired signature", "expired",
       [&](rapidjson::Document&, std::string& envelope) {
         ReleaseStatement statement = signed_third.statement;
         // Signed 40 days earlier and valid for 30, the statement ran out 10 days before the
         // genuine signing time. The trusted key signs it, so the signature itself holds.
         statement.signed_at -= 40 * 86400;
         statement.expires_at = statement.signed_at + 30 * 86400;
         envelope = sign(key_, statement);
       }},
      {"another branch's signed metadata", "another product or branch",
       [&](rapidjson::Document&, std::string& envelope) { envelope = beta.envelope; }},
  };

  TestHttpsServer& server = startCannedServer();
  for (const Hostile& item : cases) {
    SCOPED_TRACE(item.what);
    rapidjson::Document list;
    // Parsed anew for each case, so that no change carries over to the next.
    list.Parse(third.list.c_str());
    std::string envelope = third.envelope;
    // Comes before the URLs are rewritten, so that files a case adds or brings in point to the
    // canned server too.
    item.make(list, envelope);
    // Every object the list names is the canned server's, which has none of them.
    for (rapidjson::Value& record : list["response"]["files"].GetArray()) {
      const std::string object = "/objects/" + std::string(record["filename"].GetString());
      record["url"].SetString(server.url(object).c_str(), list.GetAllocator());
      if (record.HasMember("compressed"))
        record["compressed"]["url"].SetString(server.url(object + ".zst").c_str(),
                                              list.GetAllocator());
      if (record.HasMember("patches")) {
        for (rapidjson::Value& patch : record["patches"].GetArray())
          patch["url"].SetString(server.url(object + ".patch").c_str(), list.GetAllocator());
      }
    }
    // The case that removed the member must stay without it.
    if (list["response"].HasMember("signed_metadata"))
      list["response"]["signed_metadata"].SetString(server.url("/signed.json").c_str(),
                                                    list.GetAllocator());
    TestResponse listed;
    listed.body = ToText(list);
    server.setResponse("/updater/check_update.json", listed);
    TestResponse signed_answer;
    signed_answer.body = envelope;
    server.setResponse("/signed.json", signed_answer);

    const HeadlessRun result = run();
    ExpectRefusedBeforeAnyDownload(result, item.rule);
    // rfind() from position 0 can match only at the start, so npos means that the target is not
    // under /objects/.
    for (const std::string& target : server.requestTargets())
      EXPECT_EQ(target.rfind("/objects/", 0), std::string::npos) << target;
    expectVersion(2);
    EXPECT_NE(acceptedSequences().find(R"("sequence":2})"), std::string::npos);
  }

  // The service's own answer for version 3 goes through.
  serviceUrl_ = url("");
  updateServerUrl_ = url("");
  EXPECT_EQ(run().exitCode, 0);
  expectVersion(3);
  EXPECT_NE(acceptedSequences().find(R"("sequence":3})"), std::string::npos);
}

}  // namespace
