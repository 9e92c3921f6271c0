// The launcher's side of signed releases below the network: the rules a verified release must
// pass against the launcher's own product, branch, accepted sequence and clock, the agreement of
// the list with it, and the install folder's record of accepted sequence numbers.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/temp_folder.h"
#include "updater/tasks/signed_release_check.h"

namespace updater::tasks {
namespace {

namespace fs = boost::filesystem;

// Builds the baseline signed release that each case then breaks in one place. Every digest repeats
// a letter of its own, 'a' to 'f', so a check that compared the wrong pair of digests would fail
// even on the unchanged release.
SignedRelease Release() {
  SignedRelease release;
  // The cases lean on two of these numbers: 5 is the sequence compared with the accepted one, and
  // 2000 is the expiry compared with the clock.
  release.statement = {"player-win", "release", "2.0", 5, 1000, 2000};
  ReleaseFile exe;
  exe.name = "lib/Corvanta.exe";
  exe.size = 10;
  exe.sha256 = std::string(64, 'a');
  exe.md5 = std::string(32, 'b');
  exe.access_mode = "0755";
  exe.compressed = StoredObject{4, std::string(64, 'c')};
  // The list names a patch's source file by md5 alone, so the 'e' digest has a counterpart in
  // List() while the 'd' digest has none.
  exe.patches = {
      FilePatch{std::string(64, 'd'), std::string(32, 'e'), StoredObject{3, std::string(64, 'f')}}};
  release.metadata.product = "player-win";
  release.metadata.branch = "release";
  release.metadata.version = "2.0";
  release.metadata.files = {exe};
  release.metadata.removed = {RemovedFile{"old.dat", false, true}};
  return release;
}

// The list the service gives for Release(), with the members an old service leaves out absent.
states::UpdateList List() {
  // delta.size and delta.sha256 of the exe stay unset here. The check has to accept that and fill
  // them in from the signed release.
  states::UpdateList list;
  states::UpdateFileRecord exe;
  exe.filename = "lib/Corvanta.exe";
  exe.md5 = std::string(32, 'b');
  exe.accessMode = "0755";
  exe.delta.compressed = states::DeltaObject{"https://x/c", 4, std::string(64, 'c')};
  exe.delta.patches = {
      states::DeltaPatch{std::string(32, 'e'), {"https://x/p", 3, std::string(64, 'f')}}};
  states::UpdateFileRecord old;
  old.filename = "old.dat";
  old.shouldBeRemoved = true;
  old.mayBeRemoved = true;
  // The order matters to the cases below, which reach the exe as files[0] and the removal as
  // files[1] or by pop_back().
  list.files = {exe, old};
  return list;
}

TEST(SignedReleaseCheckTest, EachRuleRefusesWhatBreaksIt) {
  struct Case {
    const char* what;
    // Edits any of the four inputs in place before the check runs; a case leaves the ones it does
    // not touch unnamed.
    std::function<void(SignedRelease&, states::UpdateList&, uint64_t& accepted, int64_t& now)>
        change;
    ReleaseRule expected;
  };
  // The boundaries are pinned from both sides. With the release at sequence 5, an accepted 4 or 5
  // passes and 6 is refused; with expiry 2000, a clock of 1999 passes and 2000 is already expired.
  // A size of 11 is refused although an unset size passes, so a value the list does give must
  // agree with the signed 10.
  const std::vector<Case> cases = {
      {"the release as signed", [](auto&, auto&, auto&, auto&) {}, ReleaseRule::kPassed},
      {"an equal sequence", [](auto&, auto&, uint64_t& accepted, auto&) { accepted = 5; },
       ReleaseRule::kPassed},
      {"another product", [](SignedRelease& r, auto&, auto&, auto&) { r.statement.product = "x"; },
       ReleaseRule::kOtherRelease},
      {"another branch", [](SignedRelease& r, auto&, auto&, auto&) { r.statement.branch = "beta"; },
       ReleaseRule::kOtherRelease},
      {"a lower sequence", [](auto&, auto&, uint64_t& accepted, auto&) { accepted = 6; },
       ReleaseRule::kOlderSequence},
      {"at its expiry", [](auto&, auto&, auto&, int64_t& now) { now = 2000; },
       ReleaseRule::kExpired},
      {"another md5", [](auto&, states::UpdateList& l, auto&, auto&) { l.files[0].md5[0] = 'c'; },
       ReleaseRule::kListDiffers},
      {"another flag",
       [](auto&, states::UpdateList& l, auto&, auto&) { l.files[0].mayBeModified = true; },
       ReleaseRule::kListDiffers},
      {"another access mode",
       [](auto&, states::UpdateList& l, auto&, auto&) { l.files[0].accessMode = "0777"; },
       ReleaseRule::kListDiffers},
      {"another size",
       [](auto&, states::UpdateList& l, auto&, auto&) { l.files[0].delta.size = 11; },
       ReleaseRule::kListDiffers},
      {"another compressed copy",
       [](auto&, states::UpdateList& l, auto&, auto&) { l.files[0].delta.compressed->size = 5; },
       ReleaseRule::kListDiffers},
      {"a patch from another file",
       [](auto&, states::UpdateList& l, auto&, auto&) {
         l.files[0].delta.patches[0].fromMd5 = std::string(32, '0');
       },
       ReleaseRule::kListDiffers},
      {"a removal not signed",
       [](auto&, states::UpdateList& l, auto&, auto&) { l.files[1].filename = "other.dat"; },
       ReleaseRule::kListDiffers},
      {"a signed file to be removed instead",
       [](auto&, states::UpdateList& l, auto&, auto&) { l.files[0].shouldBeRemoved = true; },
       ReleaseRule::kListDiffers},
      {"a signed removal left out",
       [](auto&, states::UpdateList& l, auto&, auto&) { l.files.pop_back(); },
       ReleaseRule::kListDiffers},
  };
  for (const Case& item : cases) {
    // Both are built anew for each case, since the change edits them and a passing check writes
    // into the list.
    SignedRelease release = Release();
    states::UpdateList list = List();
    // One below the release's sequence, and the clock one below its expiry, so an unchanged
    // release passes and a case needs to move only one value.
    uint64_t accepted = 4;
    int64_t now = 1999;
    item.change(release, list, accepted, now);
    std::string detail;
    // The launcher's own product and branch stay fixed, so the cases about another product or
    // branch alter the statement instead.
    EXPECT_EQ(CheckSignedRelease(release, "player-win", "release", accepted, now, &list, &detail),
              item.expected)
        << item.what << ": " << detail;
    if (item.expected == ReleaseRule::kPassed) {
      // What later checks compare with is signed.
      EXPECT_EQ(list.files[0].delta.size, 10u);
      EXPECT_EQ(list.files[0].delta.sha256, std::string(64, 'a'));
    }
  }
}

// Writes 7, then 3 for another branch, then 9. Reading back 9 and 3 shows that a later write
// replaces its own entry and carries the other branch's over. A pair with no entry reads as 0.
TEST(SignedReleaseCheckTest, TheAcceptedSequencesAreKeptPerBranchAndReplacedWhole) {
  TempFolder folder;
  EXPECT_EQ(ReadAcceptedSequence(folder.path(), "player-win", "release"), 0u);
  std::string error;
  ASSERT_TRUE(WriteAcceptedSequence(folder.path(), "player-win", "release", 7, &error)) << error;
  ASSERT_TRUE(WriteAcceptedSequence(folder.path(), "player-win", "beta", 3, &error)) << error;
  ASSERT_TRUE(WriteAcceptedSequence(folder.path(), "player-win", "release", 9, &error)) << error;
  EXPECT_EQ(ReadAcceptedSequence(folder.path(), "player-win", "release"), 9u);
  EXPECT_EQ(ReadAcceptedSequence(folder.path(), "player-win", "beta"), 3u);
  EXPECT_EQ(ReadAcceptedSequence(folder.path(), "other", "release"), 0u);
  // Nothing is left beside the record.
  std::vector<std::string> names;
  // Lists the whole folder rather than looking for one name, so a temporary file left by any of
  // the three writes would show up.
  for (fs::directory_iterator it(folder.path()), end; it != end; ++it)
    names.push_back(it->path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{kAcceptedSequenceFileName});

  // A record that is not one reads as none and is replaced by the next acceptance.
  folder.write(kAcceptedSequenceFileName, "{\"sequences\":[{\"product\":1}]}");
  // The planted text is valid JSON, but its product is a number and it has no sequence; reading
  // gives 0 instead of an error.
  EXPECT_EQ(ReadAcceptedSequence(folder.path(), "player-win", "release"), 0u);
  // The write must succeed over the unreadable record, not stop at it.
  ASSERT_TRUE(WriteAcceptedSequence(folder.path(), "player-win", "release", 2, &error)) << error;
  EXPECT_EQ(ReadAcceptedSequence(folder.path(), "player-win", "release"), 2u);
}

}  // namespace
}  // namespace updater::tasks
