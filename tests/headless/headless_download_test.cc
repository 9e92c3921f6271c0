// Downloads as a user's machine meets them, with the updater executable: a run killed in the
// middle of a file, and a file announced larger than the process's address space.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "service/md5_digest.h"
#include "tests/headless/headless_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = boost::filesystem;

constexpr char kTemporaryMark[] = ".corvanta-download-";

// The temporary files directly in `folder`, with their sizes.
std::vector<std::pair<std::string, uintmax_t>> TemporaryFilesIn(const fs::path& folder) {
  std::vector<std::pair<std::string, uintmax_t>> found;
  boost::system::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(kTemporaryMark))
      found.emplace_back(name, fs::file_size(it->path(), error));
  }
  return found;
}

// A per-user install whose player is current and whose data file is out of date.
class HeadlessDownloadTest : public HeadlessUpdateTest {
 protected:
  void SetUp() override {
    canned_server_ = &startCannedServer();
    WriteFile(userFolder() / kPlayerName, kPlayerScript, true);
    WriteFile(userFolder() / "data.pak", kOldData);
  }

  static constexpr char kOldData[] = "the old data, still working";
  TestHttpsServer* canned_server_ = nullptr;
};

TEST_F(HeadlessDownloadTest, ARunKilledMidFileLeavesATemporaryFileThatTheNextRunRemoves) {
  // 4 MiB listed; the server sends half at once and then holds the connection.
  const std::string data(4 << 20, 'n');
  setCannedFileList(
      {{kPlayerName, kPlayerScript, Md5Hex(kPlayerScript)}, {"data.pak", data, Md5Hex(data)}});
  TestResponse stalled;
  stalled.body = data;
  stalled.fault = TestResponse::Fault::kStallBody;
  stalled.delay = std::chrono::seconds(60);
  canned_server_->setResponse("/files/data.pak", stalled);
  // Killed once part of the file is on disk.
  killWhen_ = [this] {
    const auto temporary = TemporaryFilesIn(userFolder());
    return std::any_of(temporary.begin(), temporary.end(),
                       [](const auto& file) { return file.second > 0; });
  };

  const HeadlessRun killed = run();

  ASSERT_TRUE(killed.killed) << "no part of the file reached the disk";
  const auto left = TemporaryFilesIn(userFolder());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(ReadFileText(userFolder() / "data.pak"), kOldData);

  // The next run, with the server answering again, cleans up and installs.
  killWhen_ = nullptr;
  setCannedFileList(
      {{kPlayerName, kPlayerScript, Md5Hex(kPlayerScript)}, {"data.pak", data, Md5Hex(data)}});
  const HeadlessRun next = run();

  EXPECT_EQ(next.exitCode, 0);
  EXPECT_TRUE(next.printed(kReadyText));
  EXPECT_TRUE(next.logged("I RemoveLeftoverDownloadsTask::process: removed " +
                          (userFolder() / left[0].first).string()))
      << testing::PrintToString(next.log);
  expectInstalledExactly(userFolder(), {kPlayerName, "data.pak"});
  EXPECT_TRUE(ReadFileText(userFolder() / "data.pak") == data);
  EXPECT_EQ(startedPlayer(next), playerRecord(userFolder(), {}));
}

TEST_F(HeadlessDownloadTest, AFileAnnouncedLargerThanTheAddressSpaceFailsWithoutACrash) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit allows";
#endif
  // 4 GiB announced (the largest file allowed) under a 3 GiB limit; a few bytes come, then the
  // connection closes, so every attempt fails and nothing large reaches the disk.
  setCannedFileList({{kPlayerName, kPlayerScript, Md5Hex(kPlayerScript)},
                     {"data.pak", "", Md5Hex("four gibibytes")}});
  TestResponse huge;
  huge.body = "the first bytes of four gibibytes";
  huge.fault = TestResponse::Fault::kTruncated;
  huge.announcedLength = 4ull << 30;
  canned_server_->setResponse("/files/data.pak", huge);
  addressSpaceKiB_ = 3 << 20;

  const HeadlessRun result = run();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output.empty() ? std::string() : result.output.back(), kUpdateFailedText);
  EXPECT_TRUE(result.logged("E updater::tasks::SuperDownloadFileTask::downloadFile: " +
                            canned_server_->url("/files/data.pak") + " failed to download!"))
      << testing::PrintToString(result.log);
  expectInstalledExactly(userFolder(), {kPlayerName, "data.pak"});
  EXPECT_EQ(ReadFileText(userFolder() / "data.pak"), kOldData);
}

}  // namespace
