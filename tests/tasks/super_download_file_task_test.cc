#include "updater/tasks/super_download_file_task.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/https_test_fixture.h"
#include "tests/support/event_recorder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/remove_leftover_downloads_task.h"
#include "updater/tasks/temporary_file.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {
namespace {

namespace fs = boost::filesystem;
using states::UpdateStateEvents;

// Every path below `folder`, relative to it.
std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (fs::recursive_directory_iterator it(folder), end; it != end; ++it)
    names.insert(fs::relative(it->path(), folder).generic_string());
  return names;
}

class SuperDownloadFileTaskTest : public HttpsTest {
 protected:
  void SetUp() override {
    HttpsTest::SetUp();
    api_ = std::make_unique<UpdaterApi>();
  }
  void TearDown() override {
    api_->updateState().removeListener(&events_);
    api_.reset();
  }

  // Lists one file and returns its download task.
  std::shared_ptr<SuperDownloadFileTask> listFile(const std::string& filename,
                                                  const std::string& content,
                                                  bool mayBeModified = false) {
    states::UpdateList list;
    states::UpdateFileRecord record;
    record.filename = filename;
    record.url = server_->url("/files/" + filename);
    record.md5 = digestToHex(md5String(content));
    record.mayBeModified = mayBeModified;
    list.files.push_back(record);
    api_->updateState().setUpdateList(list);
    api_->updateState().addListener(&events_);
    return std::make_shared<SuperDownloadFileTask>(api_.get(), record.url, folder_.path(), filename,
                                                   record.md5, mayBeModified, "");
  }

  bool recordDone() { return api_->updateState().getUpdateList().files.at(0).done; }

  TempFolder folder_;
  std::unique_ptr<UpdaterApi> api_;
  EventRecorder<UpdateStateEvents> events_;
};

TEST_F(SuperDownloadFileTaskTest, AMissingFileIsFetchedIntoNewFoldersWithNoTemporaryFileLeft) {
  const std::string content(200000, 'z');
  server_->setResponse("/files/lib/sub/player.dll", {200, content});
  auto task = listFile("lib/sub/player.dll", content);

  EXPECT_TRUE(task->process());

  EXPECT_EQ(ReadFileText(folder_.path() / "lib" / "sub" / "player.dll"), content);
  EXPECT_EQ(Listing(folder_.path()),
            (std::set<std::string>{"lib", "lib/sub", "lib/sub/player.dll"}));
  EXPECT_TRUE(recordDone());
  EXPECT_EQ(events_.take(), (std::vector<UpdateStateEvents>{UpdateStateEvents::ProgressChanged,
                                                            UpdateStateEvents::FileWritten,
                                                            UpdateStateEvents::AllDone}));
}

TEST_F(SuperDownloadFileTaskTest, AnOutdatedFileIsReplaced) {
  folder_.write("data.pak", "old bytes");
  server_->setResponse("/files/data.pak", {200, "new bytes"});
  auto task = listFile("data.pak", "new bytes");

  EXPECT_TRUE(task->process());

  EXPECT_EQ(ReadFileText(folder_.path() / "data.pak"), "new bytes");
  EXPECT_EQ(Listing(folder_.path()), std::set<std::string>{"data.pak"});
}

TEST_F(SuperDownloadFileTaskTest, AFileThatNeedsNothingIsNotFetched) {
  struct Case {
    std::string onDisk;
    bool mayBeModified;
  };
  for (const Case& c : {Case{"listed", false}, Case{"changed by the user", true}}) {
    SCOPED_TRACE(c.onDisk);
    folder_.write("config.ini", c.onDisk);
    server_->setResponse("/files/config.ini", {200, "listed"});
    auto task = listFile("config.ini", "listed", c.mayBeModified);

    EXPECT_TRUE(task->process());

    EXPECT_EQ(ReadFileText(folder_.path() / "config.ini"), c.onDisk);
    EXPECT_TRUE(recordDone());
    const std::vector<UpdateStateEvents> events = events_.take();
    EXPECT_EQ(std::count(events.begin(), events.end(), UpdateStateEvents::FileWritten), 0);
    api_->updateState().removeListener(&events_);
  }
  EXPECT_TRUE(server_->requestTargets().empty());
}

TEST_F(SuperDownloadFileTaskTest, EveryAttemptFailingLeavesTheOldFileAsItWas) {
  struct Case {
    const char* name;
    TestResponse served;
  };
  TestResponse cut_short;
  cut_short.body = "listed, but cut";
  cut_short.fault = TestResponse::Fault::kTruncated;
  const std::vector<Case> cases = {
      {"content that never matches", {200, "not what was listed"}},
      {"a body that ends early", cut_short},
  };
  std::string old_bytes(70000, '\0');
  for (size_t i = 0; i < old_bytes.size(); ++i)
    old_bytes[i] = static_cast<char>(i * 31 % 251);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.write("bad.bin", old_bytes);
    server_->setResponse("/files/bad.bin", c.served);
    const size_t requests_before = server_->requestTargets().size();
    auto task = listFile("bad.bin", "listed");

    EXPECT_FALSE(task->process());

    EXPECT_EQ(server_->requestTargets().size() - requests_before, 10u);
    EXPECT_EQ(log_.messagesOf("updater::tasks::SuperDownloadFileTask::downloadFile"),
              std::vector<std::string>{server_->url("/files/bad.bin") + " failed to download!"});
    EXPECT_FALSE(recordDone());
    EXPECT_EQ(Listing(folder_.path()), std::set<std::string>{"bad.bin"});
    EXPECT_EQ(ReadFileText(folder_.path() / "bad.bin"), old_bytes);
    api_->updateState().removeListener(&events_);
  }
}

TEST_F(SuperDownloadFileTaskTest, ATemporaryFileRemovedByAnotherRunCostsNotTheOldFile) {
  // Another launcher starting on the same folder removes this run's temporary file while the
  // request is under way; the body then arrives whole into the removed file.
  folder_.write("data.pak", "the old, working file");
  TestResponse served{200, "new bytes"};
  const fs::path folder = folder_.path();
  served.onRequest = [folder] {
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
      if (IsTemporaryFileName(it->path().filename().string()))
        fs::remove(it->path());
    }
  };
  server_->setResponse("/files/data.pak", served);
  auto task = listFile("data.pak", "new bytes");

  EXPECT_FALSE(task->process());

  EXPECT_EQ(ReadFileText(folder_.path() / "data.pak"), "the old, working file");
  EXPECT_EQ(Listing(folder_.path()), std::set<std::string>{"data.pak"});
  EXPECT_FALSE(recordDone());
  const std::vector<std::string> errors =
      log_.messagesOf("updater::tasks::SuperDownloadFileTask::process");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("failed to move ")) << errors[0];
}

// Mounts a small tmpfs on a folder for the test's length; a disk of known size that fills up.
class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, const char* size) : folder_(folder) {
    fs::create_directories(folder);
    const std::string options = std::string("size=") + size;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      error_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_)
      ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  const fs::path folder_;
  bool mounted_ = false;
  std::string error_;
};

TEST_F(SuperDownloadFileTaskTest, ADiskThatFillsMidFileFailsEachAttemptAndLeavesOnlyTheOldFile) {
  const fs::path disk_folder = folder_.path() / "disk";
  SmallDisk disk(disk_folder, "1m");
  if (!disk.mounted())
    GTEST_SKIP() << "cannot mount a 1 MiB tmpfs on " << disk_folder
                 << " (it needs root): " << disk.error();
  const std::string old_bytes = "the old, working file";
  folder_.write("disk/data.pak", old_bytes);
  // 3 MiB of generated bytes do not fit on the 1 MiB disk.
  TestResponse file;
  file.generatedSize = 3 << 20;
  Md5Hasher hasher;
  for (uint64_t i = 0; i < file.generatedSize; ++i) {
    const uint8_t byte = GeneratedByte(i);
    hasher.update(&byte, 1);
  }
  const std::string url = server_->url("/files/data.pak");
  server_->setResponse("/files/data.pak", file);
  states::UpdateList list;
  states::UpdateFileRecord record;
  record.filename = "data.pak";
  record.url = url;
  record.md5 = digestToHex(hasher.finish());
  list.files.push_back(record);
  api_->updateState().setUpdateList(list);
  auto task = std::make_shared<SuperDownloadFileTask>(api_.get(), url, disk_folder, "data.pak",
                                                      record.md5, false, "");

  EXPECT_FALSE(task->process());

  EXPECT_EQ(server_->requestTargets().size(), 10u);
  const std::vector<std::string> write_failures = log_.messagesOf("TemporaryFile::write");
  EXPECT_EQ(write_failures.size(), 10u);
  for (const std::string& message : write_failures)
    EXPECT_TRUE(message.starts_with("Failed to write file " + disk_folder.string() + "/") &&
                message.ends_with(": No space left on device"))
        << message;
  EXPECT_FALSE(recordDone());
  EXPECT_EQ(Listing(disk_folder), std::set<std::string>{"data.pak"});
  EXPECT_EQ(ReadFileText(disk_folder / "data.pak"), old_bytes);
}

TEST_F(SuperDownloadFileTaskTest, AFolderThatCannotBeMovedAsideFailsWithoutLeavingTheDownload) {
  // The name is a folder with content, and so is its ".remove" twin: neither removal nor moving
  // aside works, so the download cannot take the name.
  folder_.write("data/x/inside.txt", "kept");
  folder_.write("data/x.remove/inside.txt", "kept too");
  const std::string content = "listed content";
  server_->setResponse("/files/data/x", {200, content});
  auto task = listFile("data/x", content);

  EXPECT_FALSE(task->process());

  EXPECT_FALSE(recordDone());
  EXPECT_EQ(
      MessagesStartingWith("updater::tasks::SuperDownloadFileTask::process", "failed to move ")
          .size(),
      1u);
  EXPECT_EQ(Listing(folder_.path()),
            (std::set<std::string>{"data", "data/x", "data/x/inside.txt", "data/x.remove",
                                   "data/x.remove/inside.txt"}));
}

TEST_F(SuperDownloadFileTaskTest, AFolderInTheWayIsMovedAsideAndTheFileTakesItsName) {
  folder_.write("data/x/inside.txt", "kept");
  const std::string content = "listed content";
  server_->setResponse("/files/data/x", {200, content});
  auto task = listFile("data/x", content);

  EXPECT_TRUE(task->process());

  EXPECT_TRUE(recordDone());
  EXPECT_EQ(ReadFileText(folder_.path() / "data/x"), content);
  EXPECT_EQ(ReadFileText(folder_.path() / "data/x.remove/inside.txt"), "kept");
}

TEST_F(SuperDownloadFileTaskTest, AnUnwritableInstallFolderFailsWithoutMarkingTheFile) {
  // A folder the unprivileged user may read but not write.
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  const std::string content = "listed content";
  server_->setResponse("/files/lib/x.bin", {200, content});
  auto task = listFile("lib/x.bin", content);

  const std::string outcome = RunUnprivileged([&] {
    const bool result = task->process();
    return std::string(result ? "ok" : "failed") + (recordDone() ? " done" : " not done");
  });

  EXPECT_EQ(outcome, "failed not done");
  EXPECT_TRUE(Listing(folder_.path()).empty());
}

TEST_F(SuperDownloadFileTaskTest, AnAbortedTaskStopsTryingAndFails) {
  server_->setResponse("/files/gone.bin", {404, "not found"});
  auto task = listFile("gone.bin", "listed");
  task->abort();

  EXPECT_FALSE(task->process());

  EXPECT_TRUE(server_->requestTargets().empty());
  EXPECT_EQ(log_.messagesOf("updater::tasks::SuperDownloadFileTask::downloadFile").size(), 1u);
}

TEST(TemporaryFileTest, NamesAreTheMarkAndTenAlphanumericCharactersAndRarelyRepeat) {
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    const std::string name = NextTemporaryName();
    ASSERT_TRUE(name.starts_with(kTemporaryNameMark)) << name;
    const std::string random = name.substr(std::strlen(kTemporaryNameMark));
    ASSERT_EQ(random.size(), 10u);
    for (char c : random)
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
    EXPECT_TRUE(IsTemporaryFileName(name)) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 200u);
}

TEST(TemporaryFileTest, APlantedFileOrLinkIsNeverWrittenThrough) {
  TempFolder folder;
  TempFolder outside;
  const fs::path victim = outside.write("victim.txt", "untouched");
  folder.write("AAAAAAAAAA", "planted");
  fs::create_symlink(victim, folder.path() / "BBBBBBBBBB");
  fs::create_symlink(outside.path() / "absent", folder.path() / "CCCCCCCCCC");
  const std::vector<std::string> draws = {"AAAAAAAAAA", "BBBBBBBBBB", "CCCCCCCCCC", "DDDDDDDDDD"};
  size_t next = 0;

  const std::string bytes = "downloaded";
  fs::path written;
  {
    TemporaryFile file(folder.path(), kDefaultFilePermissions, [&] { return draws[next++]; });
    ASSERT_TRUE(file.isOpen());
    EXPECT_TRUE(file.write(bytes.data(), bytes.size()));
    EXPECT_TRUE(file.close());
    written = file.path();
    EXPECT_EQ(ReadFileText(written), bytes);
    // Not released: it goes with the object.
  }

  EXPECT_EQ(written, folder.path() / "DDDDDDDDDD");
  EXPECT_FALSE(fs::exists(written));
  EXPECT_EQ(ReadFileText(folder.path() / "AAAAAAAAAA"), "planted");
  EXPECT_EQ(ReadFileText(victim), "untouched");
  EXPECT_FALSE(fs::exists(outside.path() / "absent"));
}

TEST(RemoveLeftoverDownloadsTaskTest, OnlyOurUnlockedTemporaryFilesInTheFolderTreeGo) {
  TempFolder folder;
  TempFolder outside;
  const fs::path victim = outside.write("victim.bin", "the user's");
  outside.write(std::string(kTemporaryNameMark) + "OUTSIDE000", "behind a folder link");
  const std::string mark = kTemporaryNameMark;
  const std::string ours = NextTemporaryName();
  const std::string also_ours = mark + "0123456789";
  const std::string ours_below = "lib/" + mark + "ABCDEFGHIJ";
  // Everything else has to stay: names near ours, ours as a link or a folder, a folder link's
  // content, the bare random names that downloads made before the mark, and the file a living
  // download writes.
  folder.write(ours, "left by a killed run");
  folder.write(also_ours, "");
  folder.write(ours_below, "left in a subfolder");
  folder.write(mark + "012345678", "one short");
  folder.write(mark + "0123456789A", "one long");
  folder.write(mark + "01234-6789", "not from the alphabet");
  folder.write("AbCdEfGhIj", "a name of the user's");
  folder.write(mark + "FOLDER0000/inside.txt", "a folder with our name");
  fs::create_symlink(victim, folder.path() / (mark + "LINK000000"));
  fs::create_symlink(outside.path(), folder.path() / "linked");
  folder.write("user.txt", "the user's");
  TemporaryFile writing(folder.path() / "lib");
  ASSERT_TRUE(writing.isOpen());
  std::set<std::string> expected = Listing(folder.path());
  expected.erase(ours);
  expected.erase(also_ours);
  expected.erase(ours_below);
  LogCapture log;

  EXPECT_TRUE(std::make_shared<RemoveLeftoverDownloadsTask>(folder.path())->process());

  EXPECT_EQ(Listing(folder.path()), expected);
  EXPECT_EQ(ReadFileText(victim), "the user's");
  EXPECT_TRUE(fs::exists(writing.path()));
  const std::vector<std::string> records = log.messagesOf("RemoveLeftoverDownloads");
  EXPECT_EQ(records.size(), 4u) << testing::PrintToString(records);
  EXPECT_EQ(std::count(records.begin(), records.end(),
                       "kept " + writing.path().string() + ": another run writes it"),
            1);
  // A folder that is not there is nothing to clean.
  EXPECT_TRUE(std::make_shared<RemoveLeftoverDownloadsTask>(folder.path() / "absent")->process());
}

}  // namespace
}  // namespace updater::tasks
