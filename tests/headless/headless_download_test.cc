// Downloads as a user's machine meets them, with the updater executable: a run killed in the
// middle of a file, a file announced larger than the process's address space, a second launcher
// started on the same install, and part of the install on another file system.

#if !defined(_WIN32)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "service/md5_digest.h"
#include "tests/headless/headless_fixture.h"
#include "tests/support/temp_folder.h"
#if !defined(_WIN32)
#include "tests/support/unprivileged.h"
#endif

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

// Whether `lines` were printed in this order (others may come between).
bool PrintedInOrder(const HeadlessRun& run, const std::vector<std::string>& lines) {
  auto next = run.output.begin();
  for (const std::string& line : lines) {
    next = std::find(next, run.output.end(), line);
    if (next == run.output.end())
      return false;
    ++next;
  }
  return true;
}

// The Range header of each request for `path` the server has had, in order ("" for none).
std::vector<std::string> RangesAskedFor(const TestHttpsServer& server, const std::string& path) {
  const std::vector<std::string> targets = server.requestTargets();
  const std::vector<std::string> ranges = server.requestRanges();
  std::vector<std::string> asked;
  for (size_t i = 0; i < targets.size() && i < ranges.size(); ++i) {
    if (targets[i].substr(0, targets[i].find('?')) == path)
      asked.push_back(ranges[i]);
  }
  return asked;
}

// A per-user install whose player is current and whose data file is out of date.
class HeadlessDownloadTest : public HeadlessUpdateTest {
 protected:
  void SetUp() override {
    canned_server_ = &startCannedServer();
    WriteFile(userFolder() / kPlayerName, PlayerProgram(), true);
    WriteFile(userFolder() / "data.pak", kOldData);
  }

  static constexpr char kOldData[] = "the old data, still working";
  TestHttpsServer* canned_server_ = nullptr;
};

TEST_F(HeadlessDownloadTest, ARunKilledMidFileIsContinuedByTheNextRun) {
  // 4 MiB listed, in a subfolder (its partial file is made beside it); the server sends half at
  // once and then holds the connection.
  const std::string data(4 << 20, 'n');
  const fs::path assets = userFolder() / "assets";
  WriteFile(assets / "data.pak", kOldData);
  setCannedFileList({{kPlayerName, PlayerProgram(), Md5Hex(PlayerProgram())},
                     {"assets/data.pak", data, Md5Hex(data)}});
  TestResponse stalled;
  stalled.body = data;
  stalled.fault = TestResponse::Fault::kStallBody;
  stalled.delay = std::chrono::seconds(60);
  canned_server_->setResponse("/files/assets/data.pak", stalled);
  // Killed once part of the file is on disk.
  killWhen_ = [&] {
    const auto temporary = TemporaryFilesIn(assets);
    return std::any_of(temporary.begin(), temporary.end(),
                       [](const auto& file) { return file.second > 0; });
  };

  const HeadlessRun killed = run();

  ASSERT_TRUE(killed.killed) << "no part of the file reached the disk";
  const auto left = TemporaryFilesIn(assets);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(ReadFileText(assets / "data.pak"), kOldData);
  // What earlier versions and another version of the file left goes; the part of this one stays.
  const fs::path earlier = assets / ".corvanta-download-AbCdE12345";
  WriteFile(earlier, "a temporary file of an earlier version");
  const fs::path otherVersion =
      assets / (".corvanta-download-" + Md5Hex("older") + left[0].first.substr(51));
  WriteFile(otherVersion, "a part of another version");

  // The next run, with the server answering again, asks only for the rest.
  killWhen_ = nullptr;
  setCannedFileList({{kPlayerName, PlayerProgram(), Md5Hex(PlayerProgram())},
                     {"assets/data.pak", data, Md5Hex(data)}});
  const uint64_t sentBefore = canned_server_->bodyBytesSent("/files/assets/data.pak");
  const HeadlessRun next = run();

  EXPECT_EQ(next.exitCode, 0);
  EXPECT_TRUE(next.printed(kReadyText));
  const std::vector<std::string> ranges =
      RangesAskedFor(*canned_server_, "/files/assets/data.pak");
  ASSERT_FALSE(ranges.empty());
  EXPECT_EQ(ranges.back(), "bytes=" + std::to_string(left[0].second) + "-");
  EXPECT_EQ(canned_server_->bodyBytesSent("/files/assets/data.pak") - sentBefore,
            data.size() - left[0].second);
  for (const fs::path& removed : {earlier, otherVersion}) {
    EXPECT_TRUE(next.logged("I RemoveLeftoverDownloads: removed " + removed.string()))
        << testing::PrintToString(next.log);
  }
  expectInstalledExactly(userFolder(), {kPlayerName, "assets/data.pak", "data.pak"});
  EXPECT_TRUE(TemporaryFilesIn(assets).empty());
  EXPECT_TRUE(ReadFileText(assets / "data.pak") == data);
  EXPECT_EQ(startedPlayer(next), playerRecord(userFolder(), {}));
}

#if !defined(_WIN32)
// The download line is for a person watching a terminal: there it tells the bytes fetched of the
// file's announced size, rewritten in place, while a file or a pipe gets the screens' texts alone.
TEST_F(HeadlessDownloadTest, TheDownloadLineGoesToATerminalOnly) {
  // 4 MiB, of which the server sends half and then holds the connection for a while (the server
  // answers the next run once it is done with this one).
  const std::string data(4 << 20, 'n');
  auto stallHalfway = [&] {
    setCannedFileList({{kPlayerName, PlayerProgram(), Md5Hex(PlayerProgram())},
                       {"data.pak", data, Md5Hex(data)}});
    TestResponse stalled;
    stalled.body = data;
    stalled.fault = TestResponse::Fault::kStallBody;
    stalled.delay = std::chrono::seconds(10);
    canned_server_->setResponse("/files/data.pak", stalled);
  };
  // 2 097 152 bytes of 4 194 304, as the answer's length gives the total.
  constexpr char kHalfOfTheFile[] = "2.1 MB of 4.2 MB";

  stallHalfway();
  outputTerminal_ = true;
  std::string shown;
  killWhen_ = [&] {
    boost::system::error_code error;
    if (fs::exists(root() / "output-1.txt", error))
      shown = ReadFileText(root() / "output-1.txt");
    return shown.find(kHalfOfTheFile) != std::string::npos;
  };
  const HeadlessRun onTerminal = run();
  ASSERT_TRUE(onTerminal.killed) << shown;
  // Below the screens' texts, written over in place: a carriage return, no newline after it.
  const size_t line = shown.find(std::string("\r") + kHalfOfTheFile);
  EXPECT_NE(line, std::string::npos) << shown;
  EXPECT_NE(shown.find(std::string(kDownloadingText) + "\n"), std::string::npos) << shown;

  // To a file, with the server holding the same half back for seconds: the texts alone. The part
  // the first run left goes, so that the second has its half only once it has fetched it.
  for (const auto& [name, size] : TemporaryFilesIn(userFolder()))
    fs::remove(userFolder() / name);
  stallHalfway();
  outputTerminal_ = false;
  std::optional<std::chrono::steady_clock::time_point> halfIn;
  killWhen_ = [&] {
    const auto temporary = TemporaryFilesIn(userFolder());
    const bool half = std::any_of(temporary.begin(), temporary.end(),
                                  [&](const auto& file) { return file.second >= data.size() / 2; });
    if (half && !halfIn)
      halfIn = std::chrono::steady_clock::now();
    // A terminal would have had its line more than once by now.
    return halfIn && std::chrono::steady_clock::now() - *halfIn > std::chrono::seconds(3);
  };
  const HeadlessRun toFile = run();
  ASSERT_TRUE(toFile.killed);
  EXPECT_TRUE(toFile.printed(kDownloadingText));
  for (const std::string& printed : toFile.output) {
    EXPECT_EQ(printed.find(" of "), std::string::npos) << printed;
    EXPECT_EQ(printed.find('\r'), std::string::npos) << printed;
  }
}
#endif

// A link that drops every connection after 20 MiB (flaky Wi-Fi, a proxy with a per-connection
// limit): a 64 MiB file still installs, each attempt going on where the last stopped, with little
// more received than the file itself.
TEST_F(HeadlessDownloadTest, AFileOverALinkThatDropsEvery20MiBIsInstalledWithLittleMoreThanItsSize) {
  const uint64_t size = 64ull << 20;
  std::string data(size, '\0');
  for (uint64_t i = 0; i < size; ++i)
    data[i] = static_cast<char>(GeneratedByte(i));
  setCannedFileList({{kPlayerName, PlayerProgram(), Md5Hex(PlayerProgram())},
                     {"data.pak", "", Md5Hex(data)}});
  TestResponse dropping;
  dropping.generatedSize = size;
  dropping.closeAfterBytes = 20ull << 20;
  canned_server_->setResponse("/files/data.pak", dropping);

  const HeadlessRun result = run();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(ReadFileText(userFolder() / "data.pak") == data);
  expectInstalledExactly(userFolder(), {kPlayerName, "data.pak"});
  const uint64_t received = canned_server_->bodyBytesSent("/files/data.pak");
  std::printf("  received %llu bytes of body for a %llu-byte file: %.3fx\n",
              static_cast<unsigned long long>(received), static_cast<unsigned long long>(size),
              static_cast<double>(received) / static_cast<double>(size));
  RecordProperty("received_over_size", std::to_string(static_cast<double>(received) / size));
  EXPECT_LE(received, size + size / 20);
  EXPECT_EQ(RangesAskedFor(*canned_server_, "/files/data.pak"),
            (std::vector<std::string>{"", "bytes=20971520-", "bytes=41943040-",
                                      "bytes=62914560-"}));
}

// A user starts the launcher twice on one install (a double-click): the second waits until the
// first has finished, then finds everything current. Neither removes the other's temporary file.
TEST_F(HeadlessDownloadTest, ASecondLauncherOnTheSameInstallWaitsForTheFirst) {
  const std::string data(1 << 20, 'w');
  setCannedFileList(
      {{kPlayerName, PlayerProgram(), Md5Hex(PlayerProgram())}, {"data.pak", data, Md5Hex(data)}});
  // The first run's download is held at the server until the second run has shown what it does.
  std::atomic<int> requests{0};
  std::promise<void> arrived;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  TestResponse held;
  held.body = data;
  held.onRequest = [&] {
    if (requests.fetch_add(1) == 0) {
      arrived.set_value();
      released.wait();
    }
  };
  canned_server_->setResponse("/files/data.pak", held);
  // Released on every way out of the test, or the server's thread would wait for ever.
  struct Releaser {
    std::promise<void>& release;
    bool done = false;
    void operator()() {
      if (!done)
        release.set_value();
      done = true;
    }
    ~Releaser() { (*this)(); }
  } releaser{release};

  UpdaterProcess first(headlessRunSetup({}));
  ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ASSERT_EQ(TemporaryFilesIn(userFolder()).size(), 1u);
  // From a copy of its own (the first copy is running and cannot be replaced); both install into
  // the per-user folder.
  HeadlessRunSetup secondSetup = headlessRunSetup({});
  secondSetup.programFolder = root() / "program-2";
  UpdaterProcess second(secondSetup);
  const std::string waiting = "another run of the launcher is updating " + userFolder().string();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool secondWaits = false;
  while (!secondWaits && second.running() && std::chrono::steady_clock::now() < deadline) {
    const std::vector<std::string> log = second.log();
    secondWaits = std::any_of(log.begin(), log.end(), [&](const std::string& record) {
      return record.find(waiting) != std::string::npos;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The first run's file is still there, being written.
  const size_t temporaryWhileWaiting = TemporaryFilesIn(userFolder()).size();
  releaser();
  const HeadlessRun one = first.finish();
  const HeadlessRun two = second.finish();

  EXPECT_TRUE(secondWaits) << testing::PrintToString(two.log);
  EXPECT_EQ(temporaryWhileWaiting, 1u);
  EXPECT_EQ(one.exitCode, 0);
  EXPECT_EQ(two.exitCode, 0);
  EXPECT_FALSE(one.printed(kUpdateFailedText)) << testing::PrintToString(one.log);
  EXPECT_EQ(startedPlayer(one), playerRecord(userFolder(), {}));
  EXPECT_EQ(startedPlayer(two), playerRecord(userFolder(), {}));
  // Fetched once: the second run found it current.
  EXPECT_EQ(requests.load(), 1);
  expectInstalledExactly(userFolder(), {kPlayerName, "data.pak"});
  EXPECT_TRUE(ReadFileText(userFolder() / "data.pak") == data);
  // The second said why it waited, and checked for updates once the first had ended.
  EXPECT_TRUE(PrintedInOrder(two, {kCheckingText, kWaitingText, kCheckingText, kReadyText}))
      << testing::PrintToString(two.output);
  EXPECT_FALSE(one.printed(kWaitingText)) << testing::PrintToString(one.output);
}

#if !defined(_WIN32)
// Linux only: there is no other user to become under Wine.
//
// Anyone who can read the install can lock the folder itself, as earlier launchers claimed it
// (`flock -x` on it as another user): the launcher neither waits for that nor says it waits.
TEST_F(HeadlessDownloadTest, AUserWhoCanOnlyReadTheInstallCannotHoldTheLauncherUp) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to act as another user";
  setCannedFileList({{kPlayerName, PlayerProgram(), Md5Hex(PlayerProgram())},
                     {"data.pak", "new data", Md5Hex("new data")}});
  int reader = -1;
  const std::string locked = RunUnprivileged([&] {
    reader = open(userFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return reader >= 0 && flock(reader, LOCK_EX | LOCK_NB) == 0 ? "locked" : "not locked";
  });
  ASSERT_EQ(locked, "locked");
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{reader};

  UpdaterProcess launcher(headlessRunSetup({}));
  const std::string waiting = "another run of the launcher is updating";
  bool waits = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!waits && launcher.running() && std::chrono::steady_clock::now() < deadline) {
    const std::vector<std::string> log = launcher.log();
    waits = std::any_of(log.begin(), log.end(), [&](const std::string& record) {
      return record.find(waiting) != std::string::npos;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(waits) << "the launcher waits for the reader's lock";
  const HeadlessRun result = launcher.finish();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(result.printed(kWaitingText));
  EXPECT_TRUE(result.logged("is locked the way earlier launchers lock it"))
      << testing::PrintToString(result.log);
  EXPECT_EQ(ReadFileText(userFolder() / "data.pak"), "new data");
  expectInstalledExactly(userFolder(), {kPlayerName, "data.pak"});
}
#endif

#if !defined(_WIN32)
// Linux only, the two tests of a folder link to another file system: they need a second file
// system (/dev/shm, or a tmpfs mounted as root) and a folder link from the install into it. Under
// Wine the host's /dev/shm is there (Z:\dev\shm), but no link can be made: CreateSymbolicLinkW
// reports success and makes nothing.

// A folder on another file system than `near` for the test's life: /dev/shm when it is one, else
// (as root) a tmpfs mounted for the test. empty() when neither can be had.
class OtherFileSystemFolder {
 public:
  explicit OtherFileSystemFolder(const fs::path& near) {
    struct stat here {};
    struct stat shm {};
    if (stat(near.c_str(), &here) != 0)
      return;
    char shmTemplate[] = "/dev/shm/corvanta-test-XXXXXX";
    if (stat("/dev/shm", &shm) == 0 && shm.st_dev != here.st_dev && mkdtemp(shmTemplate)) {
      path_ = shmTemplate;
      return;
    }
    const fs::path mountPoint = near / "other-file-system";
    fs::create_directories(mountPoint);
    if (geteuid() == 0 && mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64m") == 0) {
      path_ = mountPoint;
      mounted_ = true;
    }
  }
  ~OtherFileSystemFolder() {
    boost::system::error_code error;
    if (mounted_) {
      umount2(path_.c_str(), MNT_DETACH);
    } else if (!path_.empty()) {
      fs::remove_all(path_, error);
    }
  }
  OtherFileSystemFolder(const OtherFileSystemFolder&) = delete;
  OtherFileSystemFolder& operator=(const OtherFileSystemFolder&) = delete;

  bool empty() const { return path_.empty(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

// Part of the install moved to another disk and linked back (the usual way to make room): the new
// files replace the old ones whole, a file that is a link to something outside the install is
// replaced rather than written through, and no temporary file stays on either disk.
TEST_F(HeadlessDownloadTest, FilesBehindAFolderLinkToAnotherFileSystemAreReplacedWhole) {
  OtherFileSystemFolder other(root());
  if (other.empty())
    GTEST_SKIP() << "no second file system here (/dev/shm is on the same one and this is not root)";
  const fs::path moved = other.path() / "assets";
  WriteFile(moved / "big.pak", kOldData);
  WriteFile(other.path() / "outside.txt", "outside the install");
  fs::create_symlink(other.path() / "outside.txt", moved / "linked.pak");
  fs::create_symlink(moved, userFolder() / "assets");
  const std::string big(3 << 20, 'b');
  const std::string linked = "the linked file's new content";
  setCannedFileList({{kPlayerName, PlayerProgram(), Md5Hex(PlayerProgram())},
                     {"assets/big.pak", big, Md5Hex(big)},
                     {"assets/linked.pak", linked, Md5Hex(linked)}});

  const HeadlessRun result = run();

  EXPECT_EQ(result.exitCode, 0) << testing::PrintToString(result.log);
  EXPECT_TRUE(ReadFileText(moved / "big.pak") == big);
  EXPECT_EQ(ReadFileText(moved / "linked.pak"), linked);
  EXPECT_FALSE(fs::is_symlink(moved / "linked.pak"));
  EXPECT_EQ(ReadFileText(other.path() / "outside.txt"), "outside the install");
  EXPECT_TRUE(TemporaryFilesIn(moved).empty());
  EXPECT_TRUE(TemporaryFilesIn(userFolder()).empty());
  EXPECT_EQ(startedPlayer(result), playerRecord(userFolder(), {}));
}

// A killed run's temporary file behind such a link goes at the next run's first download there.
TEST_F(HeadlessDownloadTest, ALeftoverBehindAFolderLinkIsRemovedBeforeTheNextDownloadThere) {
  OtherFileSystemFolder other(root());
  if (other.empty())
    GTEST_SKIP() << "no second file system here (/dev/shm is on the same one and this is not root)";
  const fs::path moved = other.path() / "assets";
  const fs::path leftover = moved / ".corvanta-download-AbCdE12345";
  WriteFile(leftover, "a temporary file of an earlier version");
  fs::create_symlink(moved, userFolder() / "assets");
  const std::string big = "the new file";
  setCannedFileList({{kPlayerName, PlayerProgram(), Md5Hex(PlayerProgram())},
                     {"assets/big.pak", big, Md5Hex(big)}});

  const HeadlessRun result = run();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(
      result.logged("I RemoveLeftoverDownloads: removed " + (userFolder() / "assets").string()))
      << testing::PrintToString(result.log);
  EXPECT_EQ(ReadFileText(moved / "big.pak"), big);
}

#endif

TEST_F(HeadlessDownloadTest, AFileAnnouncedLargerThanTheAddressSpaceFailsWithoutACrash) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit allows";
#endif
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no limit of address space to run a process under (nothing like"
                  " `ulimit -v`)";
#endif
  // 4 GiB announced (the largest file allowed) under a 3 GiB limit; a few bytes come, then the
  // connection closes, so every attempt fails and nothing large reaches the disk.
  setCannedFileList({{kPlayerName, PlayerProgram(), Md5Hex(PlayerProgram())},
                     {"data.pak", "", Md5Hex("four gibibytes")}});
  TestResponse huge;
  huge.body = "the first bytes of four gibibytes";
  huge.fault = TestResponse::Fault::kTruncated;
  huge.announcedLength = 4ull << 30;
  canned_server_->setResponse("/files/data.pak", huge);
  addressSpaceKiB_ = 3 << 20;

  const HeadlessRun result = run();

  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.output.empty() ? std::string() : result.output.back(), kUpdateFailedText);
  EXPECT_TRUE(result.logged("E updater::tasks::SuperDownloadFileTask::downloadFile: " +
                            canned_server_->url("/files/data.pak") + " failed to download!"))
      << testing::PrintToString(result.log);
  // What arrived stays for the next run to continue.
  const std::string partial = ".corvanta-download-" + Md5Hex("four gibibytes") + "-" +
                              Md5Hex("data.pak").substr(0, 16);
  EXPECT_EQ(FilesBelow(userFolder()),
            (std::set<std::string>{kPlayerName, "data.pak", partial, kLockFileName}));
  EXPECT_EQ(ReadFileText(userFolder() / partial), "the first bytes of four gibibytes");
  EXPECT_EQ(ReadFileText(userFolder() / "data.pak"), kOldData);
}

}  // namespace
