// Runs of the updater executable that end on the error screen, or get past a failure: each prints
// its message, starts no player, leaves no temporary file and ends with the exit code that tells an
// unattended install it failed (2).

#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "service/md5_digest.h"
#include "tests/headless/headless_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = boost::filesystem;

// The exit code of a run without a window that ended on the error screen.
constexpr int kUpdateFailedExitCode = 2;

void ExpectFailedRun(const HeadlessRun& run, const std::string& message) {
  EXPECT_EQ(run.exitCode, kUpdateFailedExitCode);
  EXPECT_TRUE(run.printedInOrder(kCheckingText, message)) << testing::PrintToString(run.output);
  EXPECT_EQ(run.output.empty() ? std::string() : run.output.back(), message);
  EXPECT_FALSE(run.printed(kReadyText));
  EXPECT_FALSE(run.logged("createHProcess"));
  EXPECT_FALSE(run.player);
}

size_t RequestsFor(const TestHttpsServer& server, const std::string& path) {
  const std::vector<std::string> targets = server.requestTargets();
  return std::count_if(targets.begin(), targets.end(), [&](const std::string& target) {
    return target.substr(0, target.find('?')) == path;
  });
}

TEST_F(HeadlessUpdateTest, UnreachableServiceAndUpdateServerEndWithTheCheckMessage) {
  const std::string nowhere = "https://127.0.0.1:" + std::to_string(ClosedPort());
  serviceUrl_ = nowhere;
  updateServerUrl_ = nowhere;

  const HeadlessRun result = run();

  ExpectFailedRun(result, kCheckFailedText);
  // Three attempts at the server list, then three at the file list from the default server.
  EXPECT_EQ(result.loggedEndingCount("CURL Get " + nowhere + "/api/v1/update_servers_list.json"),
            3u);
  EXPECT_EQ(result.loggedEndingCount("CURL Get " + nowhere + "/updater/check_update.json"), 3u);
  expectInstalledExactly(userFolder(), {});
}

// A server list that cannot be had, or that names no server, is tried three times; the update
// then goes on against the default update server.
TEST_F(HeadlessUpdateTest, FailingOrEmptyServerListFallsBackToTheDefaultUpdateServer) {
  startReferenceService();
  addRelease("release", {{kPlayerName, PlayerProgram()}}, kPlayerAccessModes);
  fs::create_directories(userFolder() / "lib");
  const std::string referenceUrl = updateServerUrl_;
  struct Case {
    const char* name;
    std::function<void()> serveList;
  };
  const std::vector<Case> cases = {
      {"unreachable", [&] { serviceUrl_ = "https://127.0.0.1:" + std::to_string(ClosedPort()); }},
      {"empty",
       [&] {
         TestResponse empty;
         empty.body = R"({"status":1,"response":{"servers":[]}})";
         startCannedServer().setResponse("/api/v1/update_servers_list.json", empty);
         updateServerUrl_ = referenceUrl;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.serveList();

    const HeadlessRun result = run();

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.printedInOrder(kCheckingText, kReadyText));
    EXPECT_EQ(
        result.loggedEndingCount("CURL Get " + serviceUrl_ + "/api/v1/update_servers_list.json"),
        3u);
    EXPECT_EQ(
        result.loggedEndingCount("CURL Get " + updateServerUrl_ + "/updater/check_update.json"),
        1u);
    expectInstalledExactly(userFolder(), {kPlayerName});
    EXPECT_EQ(startedPlayer(result), playerRecord(userFolder(), {}));
  }
}

// File lists the updater cannot use, and the record each of the three attempts leaves.
struct BadListCase {
  const char* name;
  // "{cut}" stands for the URL of a file whose transfer is always cut short: what arrives of it
  // stays in a partial file, wherever that was made.
  const char* body;
  const char* record;
  // A folder in the install beforehand, as an earlier list may have left.
  const char* folderBefore = nullptr;
};

// Names the case in test listings (instead of its bytes).
void PrintTo(const BadListCase& c, std::ostream* out) {
  *out << c.name;
}

class HeadlessBadListTest : public HeadlessUpdateTest,
                            public testing::WithParamInterface<BadListCase> {};

TEST_P(HeadlessBadListTest, EndsWithTheCheckMessage) {
  TestHttpsServer& server = startCannedServer();
  TestResponse cut;
  cut.body = "the server's bytes, cut short";
  cut.fault = TestResponse::Fault::kTruncated;
  server.setResponse("/files/cut", cut);
  TestResponse list;
  list.body = GetParam().body;
  const size_t placeholder = list.body.find("{cut}");
  if (placeholder != std::string::npos)
    list.body.replace(placeholder, 5, server.url("/files/cut"));
  server.setResponse("/updater/check_update.json", list);
  if (GetParam().folderBefore)
    fs::create_directories(userFolder() / GetParam().folderBefore);

  const HeadlessRun result = run();

  ExpectFailedRun(result, kCheckFailedText);
  EXPECT_EQ(RequestsFor(server, "/updater/check_update.json"), 3u);
  EXPECT_EQ(RequestsFor(server, "/files/cut"), 0u);
  EXPECT_EQ(result.loggedCount(GetParam().record), 3u) << testing::PrintToString(result.log);
  expectInstalledExactly(userFolder(), {});
  // Nothing was made outside the install folder either (the lists' way out names "pwned").
  for (const std::string& file : FilesBelow(root()))
    EXPECT_EQ(file.find("pwned"), std::string::npos) << file;
}

INSTANTIATE_TEST_SUITE_P(
    Lists,
    HeadlessBadListTest,
    testing::Values(
        BadListCase{"Truncated",
                    R"({"status":1,"response":{"update_required":true,"files":[{"filename":)",
                    "I UpdaterAPIJson::requestCheckVersionGetUpdateList: failed"},
        BadListCase{"FilesNotAnArray", R"({"status":1,"response":{"files":{"a":"b"}}})",
                    "E BaseAPIJson::errorJsonFormatChanged: Json parse error: "
                    "Error: response have unknown format"},
        BadListCase{"NameLeavingTheFolder",
                    R"({"status":1,"response":{"files":[{"filename":"../outside.txt",)"
                    R"("md5":"00000000000000000000000000000000","url":"https://127.0.0.1:1/x"}]}})",
                    "E BaseAPIJson::errorJsonFormatChanged: Json parse error: "
                    "Error: response have unknown format"},
        // A digest names the partial file of its download: one that is a path would put the
        // server's bytes outside the install folder, through a folder of the launcher's name.
        BadListCase{
            "DigestThatIsAPath",
            R"({"status":1,"response":{"files":[{"filename":"d/x","md5":"../../../../pwned",)"
            R"("url":"{cut}","should_be_removed":false,"access_mode":"0755"}]}})",
            "E BaseAPIJson::errorJsonFormatChanged: Json parse error: "
            "Error: response have unknown format",
            "d/.corvanta-download-.."},
        // That folder, or any name of the launcher's own, from the list itself.
        BadListCase{"NameWithTheLaunchersMark",
                    R"({"status":1,"response":{"files":[{"filename":"d/.corvanta-download-../p",)"
                    R"("md5":"00000000000000000000000000000000","url":"{cut}",)"
                    R"("should_be_removed":false}]}})",
                    "E BaseAPIJson::errorJsonFormatChanged: Json parse error: "
                    "Error: response have unknown format"}),
    [](const testing::TestParamInfo<BadListCase>& info) { return std::string(info.param.name); });

// Records are found by name: a list naming one file twice would leave one record pending for
// ever, with two downloads writing the same file at once. It is a list of unknown format.
TEST_F(HeadlessUpdateTest, ListNamingOneFileTwiceEndsWithTheCheckMessage) {
  TestHttpsServer& server = startCannedServer();
  setCannedFileList({{"lib/Corvanta.exe", PlayerProgram(), Md5Hex(PlayerProgram())},
                     {"lib/Corvanta.exe", PlayerProgram(), Md5Hex(PlayerProgram())}});

  const HeadlessRun result = run();

  ExpectFailedRun(result, kCheckFailedText);
  EXPECT_EQ(RequestsFor(server, "/updater/check_update.json"), 3u);
  EXPECT_EQ(RequestsFor(server, "/files/lib/Corvanta.exe"), 0u);
  EXPECT_EQ(result.loggedCount("E BaseAPIJson::errorJsonFormatChanged: Json parse error: "
                               "Error: response have unknown format"),
            3u);
  expectInstalledExactly(userFolder(), {});
}

TEST_F(HeadlessUpdateTest, FileThatNeverMatchesItsDigestEndsWithTheUpdateMessage) {
  TestHttpsServer& server = startCannedServer();
  setCannedFileList({{"lib/Corvanta.exe", "served bytes", Md5Hex("announced bytes")}});

  const HeadlessRun result = run();

  ExpectFailedRun(result, kUpdateFailedText);
  EXPECT_EQ(RequestsFor(server, "/files/lib/Corvanta.exe"), 10u);
  EXPECT_TRUE(result.logged("E updater::tasks::SuperDownloadFileTask::downloadFile: " +
                            server.url("/files/lib/Corvanta.exe") + " failed to download!"))
      << testing::PrintToString(result.log);
  expectInstalledExactly(userFolder(), {});
}

TEST_F(HeadlessUpdateTest, MissingFileOnTheServerEndsWithTheUpdateMessageAfterTheOthers) {
  TestHttpsServer& server = startCannedServer();
  setCannedFileList({{"absent.pak", "", Md5Hex("absent"), /*missing=*/true},
                     {"lib/Corvanta.exe", PlayerProgram(), Md5Hex(PlayerProgram())},
                     {"assets/splash.txt", "splash", Md5Hex("splash")}});

  const HeadlessRun result = run();

  ExpectFailedRun(result, kUpdateFailedText);
  EXPECT_EQ(RequestsFor(server, "/files/absent.pak"), 10u);
  EXPECT_TRUE(result.logged("curl failed GET http: 404 " + server.url("/files/absent.pak")))
      << testing::PrintToString(result.log);
  // The other files were written meanwhile.
  expectInstalledExactly(userFolder(), {"assets/splash.txt", kPlayerName});
  EXPECT_EQ(ReadFileText(userFolder() / "assets/splash.txt"), "splash");
  EXPECT_EQ(ReadFileText(userFolder() / kPlayerName), PlayerProgram());
}

}  // namespace
