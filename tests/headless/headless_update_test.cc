// The updater executable run without a window, as a user meets it: a copy in a program folder of
// its own, a per-user data folder, the reference update service on 127.0.0.1, and a stand-in
// player that records how it was started.

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <ostream>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/headless/file_identity.h"
#include "tests/headless/headless_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = boost::filesystem;

using Files = std::set<std::string>;

// The screens a complete update shows, in order, after the folder step.
void ExpectCompleteUpdate(const HeadlessRun& run) {
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.printedInOrder(kLoadingText, kCheckingText));
  EXPECT_TRUE(run.printedInOrder(kCheckingText, kDownloadingText));
  // The last percentage may come just before or just after the final text: the host reads both
  // events in one pass, as a frame would.
  EXPECT_TRUE(run.printedInOrder(kDownloadingText, "100%"));
  EXPECT_TRUE(run.printedInOrder(kDownloadingText, kReadyText));
  EXPECT_FALSE(run.printed(kCheckFailedText));
  EXPECT_FALSE(run.printed(kUpdateFailedText));
}

TEST_F(HeadlessUpdateTest, FreshMachineAsksForTheFolderAndInstallsPerUserWithTheArguments) {
  startReferenceService();
  addRelease("release", {{kPlayerName, PlayerProgram()}, {"assets/splash.txt", "splash"}},
             kPlayerAccessModes);

  const std::vector<std::string> arguments = {"--branch=release", "a b", "q\"uote", ""};
  const HeadlessRun result = run(arguments);

  ExpectCompleteUpdate(result);
  EXPECT_TRUE(result.printedInOrder(kLoadingText, kInstallQuestion));
  EXPECT_TRUE(result.printedInOrder(kInstallQuestion, kCheckingText));
  EXPECT_EQ(result.printed(kFirewallQuestion), FirewallQuestionAsked());
  if (FirewallQuestionAsked()) {
    EXPECT_TRUE(result.printedInOrder(kFirewallQuestion, kInstallQuestion));
  }
  expectInstalledExactly(userFolder(), {"assets/splash.txt", kPlayerName});
  EXPECT_EQ(ReadFileText(userFolder() / "assets/splash.txt"), "splash");
  EXPECT_EQ(FilesBelow(programFolder()), Files{kUpdaterFileName});
  EXPECT_EQ(startedPlayer(result), playerRecord(userFolder(), arguments));
}

TEST_F(HeadlessUpdateTest, FreshMachineWithoutAPerUserFolderOffersTheProgramFolder) {
  startReferenceService();
  addRelease("release", {{kPlayerName, PlayerProgram()}}, kPlayerAccessModes);
  // A data home that is a file: the per-user folder cannot be made, so only "portable" is offered.
  fs::remove(dataHome());
  fs::remove(dataHome());
  WriteFile(dataHome(), "not a folder");

  const HeadlessRun result = run();

  ExpectCompleteUpdate(result);
  EXPECT_TRUE(result.printedInOrder(kInstallQuestion, kCheckingText));
  expectInstalledExactly(programFolder(), {kPlayerName});
  EXPECT_EQ(startedPlayer(result), playerRecord(programFolder(), {}));
}

TEST_F(HeadlessUpdateTest, ProgramFolderWithLibIsUsedWithoutAsking) {
  startReferenceService();
  addRelease("release", {{kPlayerName, PlayerProgram()}, {"settings.ini", "[player]"}},
             kPlayerAccessModes);
  WriteFile(programFolder() / kPlayerName, "#!/bin/sh\nexit 3\n", true);
  // An installation in the per-user folder too: the program folder still wins.
  WriteFile(userFolder() / kPlayerName, "per-user player", true);

  const HeadlessRun result = run({"--branch=release"});

  ExpectCompleteUpdate(result);
  EXPECT_FALSE(result.printed(kInstallQuestion));
  expectInstalledExactly(programFolder(), {kPlayerName, "settings.ini"});
  EXPECT_EQ(ReadFileText(programFolder() / kPlayerName), PlayerProgram());
  EXPECT_EQ(FilesBelow(userFolder()), Files{kPlayerName});
  EXPECT_EQ(ReadFileText(userFolder() / kPlayerName), "per-user player");
  EXPECT_EQ(startedPlayer(result), playerRecord(programFolder(), {"--branch=release"}));
}

TEST_F(HeadlessUpdateTest, PerUserFolderWithLibIsUsedWithoutAskingAndGetsNoArguments) {
  startReferenceService();
  addRelease("release", {{kPlayerName, PlayerProgram()}, {"assets/splash.txt", "splash"}},
             kPlayerAccessModes);
  fs::create_directories(userFolder() / "lib");

  const HeadlessRun result = run();

  ExpectCompleteUpdate(result);
  EXPECT_FALSE(result.printed(kInstallQuestion));
  expectInstalledExactly(userFolder(), {"assets/splash.txt", kPlayerName});
  EXPECT_EQ(FilesBelow(programFolder()), Files{kUpdaterFileName});
  EXPECT_EQ(startedPlayer(result), playerRecord(userFolder(), {}));
}

TEST_F(HeadlessUpdateTest, OtherBranchGetsItsOwnRelease) {
  startReferenceService();
  addRelease("release", {{kPlayerName, PlayerProgram()}, {"channel.txt", "release"}},
             kPlayerAccessModes);
  // Found by the service only under the product key of other branches, the MD5 of
  // "player-win_corvanta".
  addRelease("beta", {{kPlayerName, PlayerProgram()}, {"channel.txt", "beta"}}, kPlayerAccessModes);
  fs::create_directories(userFolder() / "lib");

  const HeadlessRun result = run({"--branch=beta"});

  ExpectCompleteUpdate(result);
  expectInstalledExactly(userFolder(), {"channel.txt", kPlayerName});
  EXPECT_EQ(ReadFileText(userFolder() / "channel.txt"), "beta");
  EXPECT_EQ(startedPlayer(result), playerRecord(userFolder(), {"--branch=beta"}));
}

TEST_F(HeadlessUpdateTest, OneRunReplacesDownloadsRemovesKeepsAndLeavesCurrentFiles) {
  startReferenceService();
  addRelease("release",
             {{kPlayerName, PlayerProgram()},
              {"changed.txt", "new"},
              {"sub/dir/missing.txt", "fresh"},
              {"settings.ini", "default"}},
             std::string(kPlayerAccessModes) +
                 R"(, "should_be_removed": ["lib/old.dll", "gone.txt"],)"
                 R"( "may_be_modified": ["settings.ini"])");
  WriteFile(userFolder() / kPlayerName, PlayerProgram(), true);
  WriteFile(userFolder() / "changed.txt", "old");
  WriteFile(userFolder() / "lib/old.dll", "old library");
  WriteFile(userFolder() / "settings.ini", "mine");
  WriteFile(userFolder() / "user-data.txt", "not listed");
  const FileIdentity current = IdentityOf(userFolder() / kPlayerName);

  const HeadlessRun result = run();

  ExpectCompleteUpdate(result);
  expectInstalledExactly(userFolder(), {kPlayerName, "changed.txt", "settings.ini",
                                        "sub/dir/missing.txt", "user-data.txt"});
  EXPECT_EQ(ReadFileText(userFolder() / "changed.txt"), "new");
  EXPECT_EQ(ReadFileText(userFolder() / "sub/dir/missing.txt"), "fresh");
  EXPECT_EQ(ReadFileText(userFolder() / "settings.ini"), "mine");
  EXPECT_EQ(ReadFileText(userFolder() / "user-data.txt"), "not listed");
  // The current player was left alone: the same file, not written since.
  EXPECT_EQ(IdentityOf(userFolder() / kPlayerName), current);
  // Only what needed it was fetched.
  EXPECT_EQ(result.loggedCount("CURL Get " + url("/files/")), 2u);
  EXPECT_EQ(startedPlayer(result), playerRecord(userFolder(), {}));
}

TEST_F(HeadlessUpdateTest, EmptyListStartsTheInstalledPlayerWithoutDownloads) {
  startReferenceService();
  addRelease("release", {}, R"("version": "0")");
  WriteFile(userFolder() / kPlayerName, PlayerProgram(), true);

  const HeadlessRun result = run({"--branch=release", "x"});

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.printedInOrder(kCheckingText, kReadyText));
  EXPECT_EQ(result.loggedCount("CURL Get " + url("/files/")), 0u);
  expectInstalledExactly(userFolder(), {kPlayerName});
  EXPECT_EQ(startedPlayer(result), playerRecord(userFolder(), {"--branch=release", "x"}));
  // The run reports all done twice (the list, then its check); the player starts once.
  EXPECT_EQ(result.loggedCount("createHProcess: startup result"), 1u);
}

// A release that lists no mode for the player: it is installed executable, and a current player
// that lost its execute permission gets it back, instead of failing to start for ever. (Windows
// runs a program by its name's extension: the second round, a permission taken away, is Linux's.)
TEST_F(HeadlessUpdateTest, PlayerListedWithoutAModeIsStartedAndKeptExecutable) {
  startReferenceService();
  addRelease("release", {{kPlayerName, PlayerProgram()}}, "");
  fs::create_directories(userFolder() / "lib");

  std::vector<const char*> rounds = {"installed"};
#if !defined(_WIN32)
  rounds.push_back("current, not executable");
#endif
  for (const char* round : rounds) {
    SCOPED_TRACE(round);
    const HeadlessRun result = run();

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.logged("startup error")) << testing::PrintToString(result.log);
    EXPECT_EQ(startedPlayer(result), playerRecord(userFolder(), {}));
#if !defined(_WIN32)
    ASSERT_EQ(chmod((userFolder() / kPlayerName).c_str(), 0644), 0);
#endif
  }
}

// Everything is in place but the player cannot be started: logged, and an unattended install
// learns it from the exit code (4).
TEST_F(HeadlessUpdateTest, MissingPlayerIsLoggedAndEndsTheRunWithItsOwnExitCode) {
  startReferenceService();
  addRelease("release", {}, R"("version": "0")");
  fs::create_directories(userFolder() / "lib");

  const HeadlessRun result = run();

  EXPECT_EQ(result.exitCode, 4);
  EXPECT_TRUE(result.printed(kReadyText));
  EXPECT_TRUE(result.logged("E createHProcess: startup error 2"))
      << testing::PrintToString(result.log);
  EXPECT_FALSE(result.player);
  expectInstalledExactly(userFolder(), {});
}

// Output piped into a command that has ended (`| head`): every line the updater prints fails to
// be written, and the install still runs to the player's start.
TEST_F(HeadlessUpdateTest, ClosedOutputDoesNotEndTheRun) {
  startReferenceService();
  std::map<std::string, std::string> files = {{kPlayerName, PlayerProgram()}};
  for (int i = 0; i < 20; ++i)
    files["data/f" + std::to_string(i)] = "file " + std::to_string(i);
  addRelease("release", files, kPlayerAccessModes);
  fs::create_directories(userFolder() / "lib");
  outputClosed_ = true;

  const HeadlessRun result = run();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.output.empty());
  std::set<std::string> names;
  for (const auto& [name, content] : files)
    names.insert(name);
  expectInstalledExactly(userFolder(), names);
  EXPECT_EQ(ReadFileText(userFolder() / "data/f7"), "file 7");
  EXPECT_EQ(startedPlayer(result), playerRecord(userFolder(), {}));
}

TEST_F(HeadlessUpdateTest, FolderInPlaceOfAFileIsMovedAsideAndTheFileInstalled) {
  startReferenceService();
  addRelease("release", {{kPlayerName, PlayerProgram()}, {"data/pack.bin", "packed"}},
             kPlayerAccessModes);
  WriteFile(userFolder() / kPlayerName, PlayerProgram(), true);
  WriteFile(userFolder() / "data/pack.bin/inside.txt", "inside");

  const HeadlessRun result = run();

  ExpectCompleteUpdate(result);
  // A folder cannot be deleted with its content: it is moved aside under ".remove".
  expectInstalledExactly(userFolder(),
                         {kPlayerName, "data/pack.bin", "data/pack.bin.remove/inside.txt"});
  EXPECT_EQ(ReadFileText(userFolder() / "data/pack.bin"), "packed");
  EXPECT_EQ(ReadFileText(userFolder() / "data/pack.bin.remove/inside.txt"), "inside");
  EXPECT_EQ(startedPlayer(result), playerRecord(userFolder(), {}));
}

#if !defined(_WIN32)
// The firewall step: a store that cannot be read asks nothing; a store without both exceptions
// enabled asks, is answered "No", and the update goes on without changing the store. Linux only:
// the store is the Linux stand-in for the firewall. On Windows the updater asks the system's
// firewall, whose entries a test cannot set up (Wine's objects keep nothing that is added and
// report every program's exception disabled); FirewallQuestionAsked says what every run there does.
enum class Store { kNoFolder, kNoFile, kBothEnabled, kPlayerDisabled, kUpdaterOnly, kUnparsable };

struct FirewallCase {
  const char* name;
  Store store;
  bool asked;
};

// Names the case in test listings (instead of its bytes).
void PrintTo(const FirewallCase& c, std::ostream* out) {
  *out << c.name;
}

std::string StoreEntry(const fs::path& path, const char* name, bool enabled) {
  return R"({"path": ")" + path.string() + R"(", "name": ")" + name + R"(", "enabled": )" +
         (enabled ? "true" : "false") + "}";
}

class HeadlessFirewallTest : public HeadlessUpdateTest,
                             public testing::WithParamInterface<FirewallCase> {};

TEST_P(HeadlessFirewallTest, AsksOnlyWhenTheExceptionsAreMissing) {
  const FirewallCase& c = GetParam();
  startReferenceService();
  addRelease("release", {{kPlayerName, PlayerProgram()}}, kPlayerAccessModes);
  fs::create_directories(userFolder() / "lib");
  firewallStore_ = root() / "firewall" / "firewall.json";
  if (c.store != Store::kNoFolder)
    fs::create_directories(firewallStore_.parent_path());
  const fs::path program = fs::canonical(programFolder());
  const std::string updater =
      StoreEntry(program / "corvanta-updater", "Corvanta Client Updater", true);
  const fs::path playerPath = program / "lib" / "Corvanta.exe";
  switch (c.store) {
    case Store::kBothEnabled:
      WriteFile(firewallStore_, "[" + updater + ", " +
                                    StoreEntry(playerPath, "Corvanta Client Player", true) + "]");
      break;
    case Store::kPlayerDisabled:
      WriteFile(firewallStore_, "[" + updater + ", " +
                                    StoreEntry(playerPath, "Corvanta Client Player", false) + "]");
      break;
    case Store::kUpdaterOnly:
      WriteFile(firewallStore_, "[" + updater + "]");
      break;
    case Store::kUnparsable:
      WriteFile(firewallStore_, "[{\"path\": ");
      break;
    case Store::kNoFolder:
    case Store::kNoFile:
      break;
  }
  const Files storeBefore = FilesBelow(firewallStore_.parent_path());
  const std::string contentBefore =
      fs::exists(firewallStore_) ? ReadFileText(firewallStore_) : std::string();

  const HeadlessRun result = run();

  ExpectCompleteUpdate(result);
  EXPECT_EQ(result.printed(kFirewallQuestion), c.asked);
  if (c.asked) {
    EXPECT_TRUE(result.printedInOrder(kFirewallQuestion, kCheckingText));
  }
  // "No" changes nothing in the store.
  EXPECT_EQ(FilesBelow(firewallStore_.parent_path()), storeBefore);
  EXPECT_EQ(fs::exists(firewallStore_.parent_path()), c.store != Store::kNoFolder);
  if (fs::exists(firewallStore_)) {
    EXPECT_EQ(ReadFileText(firewallStore_), contentBefore);
  }
  expectInstalledExactly(userFolder(), {kPlayerName});
  EXPECT_EQ(startedPlayer(result), playerRecord(userFolder(), {}));
}

INSTANTIATE_TEST_SUITE_P(
    Stores,
    HeadlessFirewallTest,
    testing::Values(FirewallCase{"MissingFolder", Store::kNoFolder, false},
                    FirewallCase{"Unparsable", Store::kUnparsable, false},
                    FirewallCase{"Empty", Store::kNoFile, true},
                    FirewallCase{"UpdaterOnly", Store::kUpdaterOnly, true},
                    FirewallCase{"PlayerDisabled", Store::kPlayerDisabled, true},
                    FirewallCase{"BothEnabled", Store::kBothEnabled, false}),
    [](const testing::TestParamInfo<FirewallCase>& info) { return std::string(info.param.name); });

#endif

}  // namespace

// No install folder the answer names is offered (the per-user folder cannot be made: its parent is
// a file): the run ends without an update, and an unattended install learns it from the exit code
// (3).
TEST_F(HeadlessUpdateTest, AFolderAnswerNotOfferedEndsTheRunWithItsOwnExitCode) {
  startReferenceService();
  addRelease("release", {{kPlayerName, PlayerProgram()}}, kPlayerAccessModes);
  fs::remove(dataHome());
  WriteFile(dataHome(), "not a folder");
  environment_.push_back("CORVANTA_HEADLESS_FOLDER=user_install");

  const HeadlessRun result = run();

  EXPECT_EQ(result.exitCode, 3);
  EXPECT_TRUE(result.printed(kInstallQuestion)) << testing::PrintToString(result.output);
  EXPECT_FALSE(result.printed(kCheckingText));
  EXPECT_FALSE(result.player);
}

// An answer that names no folder at all (a typing error, say) is not understood: like the other
// settings of the run without a window it is logged and the default is taken, here the first
// folder offered, the per-user one.
TEST_F(HeadlessUpdateTest, AFolderAnswerNotUnderstoodIsLoggedAndTheFirstFolderOfferedIsTaken) {
  startReferenceService();
  addRelease("release", {{kPlayerName, PlayerProgram()}}, kPlayerAccessModes);
  environment_.push_back("CORVANTA_HEADLESS_FOLDER=portabel");

  const HeadlessRun result = run();

  ExpectCompleteUpdate(result);
  EXPECT_TRUE(
      result.logged("CORVANTA_HEADLESS_FOLDER=portabel is not understood; the first folder "
                    "offered is chosen (use user_install or portable)"))
      << testing::PrintToString(result.log);
  expectInstalledExactly(userFolder(), {kPlayerName});
  EXPECT_EQ(FilesBelow(programFolder()), Files{kUpdaterFileName});
  EXPECT_EQ(startedPlayer(result), playerRecord(userFolder(), {}));
}
