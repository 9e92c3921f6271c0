#include "updater/tasks/super_download_file_task.h"

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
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

TEST_F(SuperDownloadFileTaskTest, ContentThatNeverMatchesFailsAfterTenAttempts) {
  server_->setResponse("/files/bad.bin", {200, "not what was listed"});
  auto task = listFile("bad.bin", "listed");

  EXPECT_FALSE(task->process());

  EXPECT_EQ(server_->requestTargets().size(), 10u);
  EXPECT_EQ(log_.messagesOf("updater::tasks::SuperDownloadFileTask::downloadFile"),
            std::vector<std::string>{server_->url("/files/bad.bin") + " failed to download!"});
  EXPECT_FALSE(recordDone());
  EXPECT_TRUE(Listing(folder_.path()).empty());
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

TEST(TemporaryFileTest, NamesAreTenAlphanumericCharactersAndRarelyRepeat) {
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    const std::string name = NextTemporaryName();
    ASSERT_EQ(name.size(), 10u);
    for (char c : name)
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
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
  const fs::path written =
      WriteTemporaryFile(folder.path(), bytes.data(), bytes.size(), kDefaultFilePermissions,
                         [&] { return draws[next++]; });

  EXPECT_EQ(written, folder.path() / "DDDDDDDDDD");
  EXPECT_EQ(ReadFileText(written), bytes);
  EXPECT_EQ(ReadFileText(folder.path() / "AAAAAAAAAA"), "planted");
  EXPECT_EQ(ReadFileText(victim), "untouched");
  EXPECT_FALSE(fs::exists(outside.path() / "absent"));
}

}  // namespace
}  // namespace updater::tasks
