#include "updater/tasks/super_download_file_task.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>
#include <boost/filesystem/operations.hpp>

#include "platform/file_lock.h"
#include "tests/support/event_recorder.h"
#include "tests/support/https_test_fixture.h"
#include "tests/support/generated_bytes.h"
#include "tests/support/posix_environment.h"
#include "tests/support/temp_folder.h"
#if !defined(_WIN32)
#include "tests/support/small_disk.h"
#include "tests/support/unprivileged.h"
#endif
#include "updater/tasks/download_folder_record.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/partial_download.h"
#include "updater/tasks/remove_leftover_downloads_task.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {
namespace {

namespace fs = boost::filesystem;
using states::UpdateStateEvents;

// Every path below `folder`, relative to it.
std::set<std::string> Listing(const fs::path& folder) {
  // Folders are entries too, and links to folders are listed but not entered. The set makes the
  // result independent of directory order, and generic_string() gives forward slashes on Windows
  // as well, so one expected list serves both platforms.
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
    // The state was given a pointer to events_, which is declared after api_ and would be
    // destroyed before it. So the listener goes first and the model next, while the recorder still
    // lives. Tests that never added the listener, or already removed it, come through here too.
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
    // The digest is that of `content`, not of what the server serves; a test makes a download fail
    // its check by giving the two different bytes.
    record.md5 = digestToHex(md5String(content));
    record.mayBeModified = mayBeModified;
    list.files.push_back(record);
    api_->updateState().setUpdateList(list);
    // Added only after the list is set, so that what is recorded comes from the task and not from
    // the set-up. A test that calls this in a loop has to remove the listener at the end of each
    // round.
    api_->updateState().addListener(&events_);
    return std::make_shared<SuperDownloadFileTask>(api_.get(), record.url, folder_.path(), filename,
                                                   record.md5, mayBeModified, "");
  }

  // Lists "big.pak" at `url` alone, to be installed into `install`, and returns its download task.
  std::shared_ptr<SuperDownloadFileTask> listBigFile(const std::string& url,
                                                     const fs::path& install,
                                                     const std::string& md5) {
    states::UpdateList list;
    list.files.resize(1);
    list.files[0].filename = "big.pak";
    list.files[0].url = url;
    list.files[0].md5 = md5;
    api_->updateState().setUpdateList(list);
    return std::make_shared<SuperDownloadFileTask>(api_.get(), url, install, "big.pak", md5, false,
                                                   "");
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
  // The exact listing shows that the missing folders were made and that no partial file remains
  // beside the result.
  EXPECT_EQ(Listing(folder_.path()),
            (std::set<std::string>{"lib", "lib/sub", "lib/sub/player.dll"}));
  EXPECT_TRUE(recordDone());
  // The list holds this one file, so finishing it also finishes the whole update and AllDone comes
  // last.
  EXPECT_EQ(events_.take(), (std::vector<UpdateStateEvents>{UpdateStateEvents::ProgressChanged,
                                                            UpdateStateEvents::FileWritten,
                                                            UpdateStateEvents::AllDone}));
}

// The claim holds the install folder, not its name: moved away in the middle of a run (and made
// anew under its old name, where another launcher then works), the folder that name leads to is
// no longer this run's. Nothing may be renamed into place there, least of all the other run's
// half-written file under the name this run's file had.
TEST_F(SuperDownloadFileTaskTest, AnInstallFolderMovedAwayMidRunGetsNothingUnderItsOldName) {
  struct Case {
    const char* name;
    bool duringTheDownload;  // else before it began
    bool claimed;            // else the folder could not be claimed (no locks there)
  };
  const std::string content(3 << 20, 'c');
  const std::string halfWritten = content.substr(0, 1300 * 1024);
  const std::string md5 = digestToHex(md5String(content));
  const std::string partialName = PartialFileName(md5, "data.pak");
  for (const Case& c :
       {Case{"moved during the download, another run's part under the name", true, true},
        Case{"moved before the download began", false, true},
        // Without a claim the name of the run's own file is still checked.
        Case{"unclaimed, moved during the download, another run's part under the name", true,
             false}}) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    const fs::path install = root.path() / "install";
    const fs::path moved = root.path() / "moved";
    fs::create_directories(install);
    auto api = std::make_unique<UpdaterApi>();
    platform::FolderLock::Attempt attempt;
    std::string error;
    std::unique_ptr<platform::FolderLock> claim =
        platform::FolderLock::TryTake(install, &attempt, &error);
    ASSERT_TRUE(claim) << error;
    if (c.claimed)
      api->holdInstallFolderLock(std::move(claim));
    else
      claim.reset();
    bool movable = true;
    auto moveAway = [&] {
      boost::system::error_code failed;
      fs::rename(install, moved, failed);
      if (failed) {
        movable = false;
        return;
      }
      fs::create_directories(install);
      if (c.duringTheDownload) {
        std::ofstream other((install / partialName).c_str(), std::ios::binary);
        other << halfWritten;
      }
    };
    TestResponse response{200, content};
    if (c.duringTheDownload)
      response.onRequest = moveAway;
    else
      moveAway();
    server_->setResponse("/files/data.pak", response);
    states::UpdateList list;
    list.files.push_back({});
    list.files[0].filename = "data.pak";
    list.files[0].md5 = md5;
    api->updateState().setUpdateList(list);
    SuperDownloadFileTask task(api.get(), server_->url("/files/data.pak"), install, "data.pak", md5,
                               false, "");

    const bool done = task.process();
    // Windows: the claim keeps the folder open without sharing its deletion, and without a
    // claim the download's own file, open in it, does the same.
    if (!movable)
      GTEST_SKIP() << "the install folder cannot be moved while the run works in it";

    EXPECT_FALSE(done);
    EXPECT_FALSE(fs::exists(install / "data.pak"));
    EXPECT_FALSE(fs::exists(moved / "data.pak"));
    EXPECT_FALSE(api->updateState().getUpdateList().files.at(0).done);
    if (c.duringTheDownload) {
      EXPECT_TRUE(ReadFileText(install / partialName) == halfWritten);
      // This run's file, whole and verified, stays where it was written, for its next run.
      EXPECT_TRUE(ReadFileText(moved / partialName) == content);
    }
    EXPECT_EQ(
        MessagesStartingWith("updater::tasks::SuperDownloadFileTask::process", "failed to move")
            .size(),
        1u);
  }
}

TEST_F(SuperDownloadFileTaskTest, AnOutdatedFileIsReplaced) {
  folder_.write("data.pak", "old bytes");
  server_->setResponse("/files/data.pak", {200, "new bytes"});
  auto task = listFile("data.pak", "new bytes");

  EXPECT_TRUE(task->process());

  EXPECT_EQ(ReadFileText(folder_.path() / "data.pak"), "new bytes");
  // Neither a partial file nor a moved-aside copy of the old one may remain after a normal
  // replacement.
  EXPECT_EQ(Listing(folder_.path()), std::set<std::string>{"data.pak"});
}

TEST_F(SuperDownloadFileTaskTest, AFileThatNeedsNothingIsNotFetched) {
  struct Case {
    std::string onDisk;
    bool mayBeModified;
  };
  // The first file matches the listed digest. The second does not, but its record allows changes
  // by the user, so being there is enough and its content must survive.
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
    // listFile() adds the recorder again in the next round; without this it would be registered
    // twice.
    api_->updateState().removeListener(&events_);
  }
  // Checked after both rounds: the server had the file ready, yet neither case asked for it.
  EXPECT_TRUE(server_->requestTargets().empty());
}

TEST_F(SuperDownloadFileTaskTest, EveryAttemptFailingLeavesTheOldFileAsItWas) {
  struct Case {
    const char* name;
    TestResponse served;
    // What arrived stays for the next run to continue.
    bool partialKept;
  };
  TestResponse cut_short;
  cut_short.body = "listed, but cut";
  cut_short.fault = TestResponse::Fault::kTruncated;
  // A complete body with the wrong digest is of no use to a later run, so its partial file goes. A
  // body that ends early may be a correct beginning, so its bytes stay.
  const std::vector<Case> cases = {
      {.name = "content that never matches",
       .served = {200, "not what was listed"},
       .partialKept = false},
      {.name = "a body that ends early", .served = cut_short, .partialKept = true},
  };
  // The pattern repeats every 251 bytes, a prime, so it never lines up with blocks of a power of
  // two; a block of the old file moved or written over would show in the comparison.
  std::string old_bytes(70000, '\0');
  for (size_t i = 0; i < old_bytes.size(); ++i)
    old_bytes[i] = static_cast<char>(i * 31 % 251);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.write("bad.bin", old_bytes);
    server_->setResponse("/files/bad.bin", c.served);
    // The server's record of requests grows over both rounds, so each round counts from here.
    const size_t requests_before = server_->requestTargets().size();
    auto task = listFile("bad.bin", "listed");

    EXPECT_FALSE(task->process());

    // One call of process() makes ten attempts before it gives up, whether the body was wrong or
    // cut short.
    EXPECT_EQ(server_->requestTargets().size() - requests_before, 10u);
    const std::vector<std::string> records =
        log_.messagesOf("updater::tasks::SuperDownloadFileTask::downloadFile");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(), server_->url("/files/bad.bin") + " failed to download!");
    EXPECT_FALSE(recordDone());
    // The partial file is named after the digest that was asked for, not after the bytes that
    // arrived.
    const std::string partial = PartialFileName(digestToHex(md5String("listed")), "bad.bin");
    std::set<std::string> expected = {"bad.bin"};
    if (c.partialKept)
      expected.insert(partial);
    EXPECT_EQ(Listing(folder_.path()), expected);
    EXPECT_EQ(ReadFileText(folder_.path() / "bad.bin"), old_bytes);
    // Clears what the round kept, so that the next one would not continue from it. Removing a file
    // that is not there is no error.
    fs::remove(folder_.path() / partial);
    api_->updateState().removeListener(&events_);
  }
}

TEST_F(SuperDownloadFileTaskTest, APartialFileRemovedMeanwhileCostsNotTheOldFile) {
  // Something tries to remove the download's file while the request is under way. Linux lets it:
  // the body then arrives whole into the removed file. Windows does not: the held file cannot be
  // deleted, and the download goes through.
  folder_.write("data.pak", "the old, working file");
  TestResponse served{200, "new bytes"};
  const fs::path folder = folder_.path();
  auto removed = std::make_shared<int>(0);
  served.onRequest = [folder, removed] {
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
      boost::system::error_code error;
      if (IsDownloadFileName(it->path().filename().string()) && fs::remove(it->path(), error))
        ++*removed;
    }
  };
  server_->setResponse("/files/data.pak", served);
  auto task = listFile("data.pak", "new bytes");

#if defined(_WIN32)
  EXPECT_TRUE(task->process());
  EXPECT_EQ(*removed, 0);
  EXPECT_EQ(ReadFileText(folder_.path() / "data.pak"), "new bytes");
  EXPECT_EQ(Listing(folder_.path()), std::set<std::string>{"data.pak"});
  EXPECT_TRUE(recordDone());
  return;
#endif
  EXPECT_FALSE(task->process());
  EXPECT_EQ(*removed, 1);

  EXPECT_EQ(ReadFileText(folder_.path() / "data.pak"), "the old, working file");
  EXPECT_EQ(Listing(folder_.path()), std::set<std::string>{"data.pak"});
  EXPECT_FALSE(recordDone());
  const std::vector<std::string> errors =
      log_.messagesOf("updater::tasks::SuperDownloadFileTask::process");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("failed to move ")) << errors[0];
}

// The partial file's name is made of the digest: a task given text that is no digest (the list
// refuses such text as it arrives) makes no file anywhere and fetches nothing.
TEST_F(SuperDownloadFileTaskTest, ATaskWithoutADigestMakesNoFile) {
  server_->setResponse("/files/x.bin", {200, "content"});
  TempFolder outside;
  fs::create_directories(folder_.path() / (std::string(kDownloadNameMark) + ".."));
  // As the system made it: Windows drops a name's trailing dots.
  const std::set<std::string> planted = Listing(folder_.path());
  const std::string url = server_->url("/files/x.bin");
  states::UpdateList list;
  list.files.resize(1);
  list.files[0].filename = "x.bin";
  list.files[0].url = url;
  const std::string notADigest = "../../../" + outside.path().filename().string() + "/x";
  list.files[0].md5 = notADigest;
  api_->updateState().setUpdateList(list);
  auto task = std::make_shared<SuperDownloadFileTask>(api_.get(), url, folder_.path(), "x.bin",
                                                      notADigest, false, "");

  EXPECT_FALSE(task->process());

  EXPECT_TRUE(server_->requestTargets().empty());
  EXPECT_TRUE(Listing(outside.path()).empty());
  EXPECT_EQ(Listing(folder_.path()), planted);
  EXPECT_EQ(log_.messagesOf("updater::tasks::SuperDownloadFileTask::downloadFile"),
            (std::vector<std::string>{"x.bin: the listed md5 is no digest"}));
}

// Something else under the partial file's name: a second name of a file outside the install (which
// would take the rest of the download, and be the installed file once renamed), a link, a pipe or a
// folder. None is written into or followed, and none keeps the file from being installed.
TEST_F(SuperDownloadFileTaskTest, WhatHoldsThePartialFilesNameNeitherTakesTheDownloadNorStopsIt) {
  const std::string content(100000, 'c');
  // The start of the listed file: a download that took it for its own part would ask for the
  // rest only, and finish with the right digest.
  const std::string outsideBytes = content.substr(0, 60000);
  struct Case {
    const char* name;
    std::function<bool(const fs::path& at, const fs::path& outsideFile)> plant;
    // A folder with content cannot be removed: it stays, and the download takes another name.
    bool folderStays = false;
  };
  const std::vector<Case> cases = {
    {.name = "a second name of a file outside",
     .plant =
         [](const fs::path& at, const fs::path& outsideFile) {
           boost::system::error_code error;
           fs::create_hard_link(outsideFile, at, error);
           return !error;
         }},
    {.name = "a link to a file outside",
     .plant = [](const fs::path& at,
                 const fs::path& outsideFile) { return MakeSymlink(outsideFile, at); }},
#if !defined(_WIN32)
    {.name = "a pipe",
     .plant = [](const fs::path& at, const fs::path&) { return ::mkfifo(at.c_str(), 0644) == 0; }},
#endif
    {.name = "a folder with content",
     .plant =
         [](const fs::path& at, const fs::path&) {
           fs::create_directories(at / "inside");
           return true;
         },
     .folderStays = true},
  };
  const std::string partial = PartialFileName(digestToHex(md5String(content)), "data.pak");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder install;
    TempFolder outside;
    const fs::path outsideFile = outside.write("outside.bin", outsideBytes);
    if (!c.plant(install.path() / partial, outsideFile)) {
      std::printf("  skipped: %s cannot be made here\n", c.name);
      continue;
    }
    auto server = std::make_unique<TestHttpsServer>(Pki().serverCertificatePem, Pki().serverKeyPem);
    server->setResponse("/files/data.pak", {200, content});
    const std::string url = server->url("/files/data.pak");
    states::UpdateList list;
    list.files.resize(1);
    list.files[0].filename = "data.pak";
    list.files[0].url = url;
    list.files[0].md5 = digestToHex(md5String(content));
    api_->updateState().setUpdateList(list);
    auto task = std::make_shared<SuperDownloadFileTask>(api_.get(), url, install.path(), "data.pak",
                                                        list.files[0].md5, false, "");

    EXPECT_TRUE(task->process());

    EXPECT_TRUE(ReadFileText(install.path() / "data.pak") == content);
    EXPECT_EQ(fs::hard_link_count(install.path() / "data.pak"), 1u);
    EXPECT_TRUE(ReadFileText(outsideFile) == outsideBytes);
    EXPECT_EQ(fs::hard_link_count(outsideFile), 1u);
    // Fetched whole, once: nothing under the name counted as a part of it.
    EXPECT_EQ(server->requestRanges(), std::vector<std::string>{""});
    std::set<std::string> expected = {"data.pak"};
    if (c.folderStays)
      expected.insert({partial, partial + "/inside"});
    EXPECT_EQ(Listing(install.path()), expected);
  }
}

#if !defined(_WIN32)
// Linux only: a disk of known size needs a tmpfs mount; Windows has no such thing for a test to
// make.

TEST_F(SuperDownloadFileTaskTest, ADiskThatFillsMidFileFailsEachAttemptAndLeavesOnlyTheOldFile) {
  const fs::path disk_folder = folder_.path() / "disk";
  SmallDisk disk(disk_folder, "1m");
  if (!disk.mounted())
    GTEST_SKIP() << "cannot mount a 1 MiB tmpfs on " << disk_folder
                 << " (it needs root): " << disk.error();
  const std::string old_bytes = "the old, working file";
  // Written after the mount, which hides whatever the folder held before; the old file has to lie
  // on the small disk itself.
  folder_.write("disk/data.pak", old_bytes);
  // 3 MiB of generated bytes do not fit on the 1 MiB disk.
  TestResponse file;
  file.generatedSize = 3 << 20;
  Md5Hasher hasher;
  // Hashes the 3145728 bytes the server will generate, one at a time, without holding them in
  // memory. The listed digest is thus the right one, and only the full disk can make the attempts
  // fail.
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
  // The install folder is the mounted disk, not folder_, so listFile() cannot be used here.
  auto task = std::make_shared<SuperDownloadFileTask>(api_.get(), url, disk_folder, "data.pak",
                                                      record.md5, false, "");

  EXPECT_FALSE(task->process());

  EXPECT_EQ(server_->requestTargets().size(), 10u);
  const std::vector<std::string> write_failures = log_.messagesOf("PartialDownload::write");
  // One write failure for each of the ten requests: a full disk does not end the attempts early.
  EXPECT_EQ(write_failures.size(), 10u);
  for (const std::string& message : write_failures)
    EXPECT_TRUE(message.starts_with("Failed to write file " + disk_folder.string() + "/") &&
                message.ends_with(": No space left on device"))
        << message;
  EXPECT_FALSE(recordDone());
  // Unlike after a cut connection, no partial file is kept, so the space it took is free again.
  EXPECT_EQ(Listing(disk_folder), std::set<std::string>{"data.pak"});
  EXPECT_EQ(ReadFileText(disk_folder / "data.pak"), old_bytes);
}

#endif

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
  // The failed move is recorded once: the download is good, so there is no new attempt.
  EXPECT_EQ(
      MessagesStartingWith("updater::tasks::SuperDownloadFileTask::process", "failed to move ")
          .size(),
      1u);
  // The verified file stays beside the name, for a later run to put in place.
  const std::string partial = "data/" + PartialFileName(digestToHex(md5String(content)), "data/x");
  // The digest part of the partial file's name is made from the whole relative name "data/x",
  // while the file itself lies in the target's folder.
  EXPECT_EQ(Listing(folder_.path()),
            (std::set<std::string>{"data", "data/x", "data/x/inside.txt", "data/x.remove",
                                   "data/x.remove/inside.txt", partial}));
  EXPECT_EQ(ReadFileText(folder_.path() / partial), content);
}

// Differs from the case before in having no ".remove" twin: the folder can be renamed, its content
// is kept under the new name, and the download then takes the old one.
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

#if !defined(_WIN32)
// Linux only: folder permissions bind only an unprivileged user, and under Wine the tests run as
// the host's root with no such user to become.
TEST_F(SuperDownloadFileTaskTest, AnUnwritableInstallFolderFailsWithoutMarkingTheFile) {
  // A folder the unprivileged user may read but not write.
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  const std::string content = "listed content";
  server_->setResponse("/files/lib/x.bin", {200, content});
  auto task = listFile("lib/x.bin", content);

  // The task's result and the record's state are both read inside the callback and come back as
  // its one returned string.
  const std::string outcome = RunUnprivileged([&] {
    const bool result = task->process();
    return std::string(result ? "ok" : "failed") + (recordDone() ? " done" : " not done");
  });

  EXPECT_EQ(outcome, "failed not done");
  // Not even the subfolder "lib" was made.
  EXPECT_TRUE(Listing(folder_.path()).empty());
}

#endif

TEST_F(SuperDownloadFileTaskTest, AnAbortedTaskStopsTryingAndFails) {
  server_->setResponse("/files/gone.bin", {404, "not found"});
  auto task = listFile("gone.bin", "listed");
  task->abort();

  EXPECT_FALSE(task->process());

  EXPECT_TRUE(server_->requestTargets().empty());
  // An abort before the start prevents every request, but the closing record of the failure is
  // still written, once.
  EXPECT_EQ(log_.messagesOf("updater::tasks::SuperDownloadFileTask::downloadFile").size(), 1u);
}

// Serves `responses` at `path` one request after the other; the last one stays.
void ServeInTurn(TestHttpsServer& server,
                 const std::string& path,
                 std::vector<TestResponse> responses) {
  // From the back: each answer puts the next, with its own switch, in place once its request has
  // arrived.
  TestHttpsServer* target = &server;
  // For three answers this sets the switch of answer 1 (to 2) and then of answer 0 (to 1). Going
  // forwards would copy answer 1 into the handler before it had its own switch, and answer 2 would
  // never be served. A single answer skips the loop. The list may not be empty, since size() - 1
  // would wrap around.
  for (size_t i = responses.size() - 1; i-- > 0;) {
    const TestResponse next = responses[i + 1];
    responses[i].onRequest = [target, path, next] { target->setResponse(path, next); };
  }
  server.setResponse(path, responses.front());
}

// A transfer cut short is continued from where it stopped, within a run and from a partial file
// an earlier run left; a server that cannot continue costs a fresh start, and a wrong part at most
// one whole download more. The whole file's digest decides in every case.
TEST_F(SuperDownloadFileTaskTest, ACutShortDownloadIsContinuedWhereItStopped) {
  constexpr uint64_t kSize = 3 << 20;
  constexpr uint64_t kMiB = 1 << 20;
  Md5Hasher hasher;
  std::string generated(kSize, '\0');
  for (uint64_t i = 0; i < kSize; ++i)
    generated[i] = static_cast<char>(GeneratedByte(i));
  hasher.update(generated.data(), generated.size());
  const std::string md5 = digestToHex(hasher.finish());
  TestResponse whole;
  whole.generatedSize = kSize;
  TestResponse dropsEveryMiB = whole;
  dropsEveryMiB.closeAfterBytes = kMiB;
  TestResponse noRanges = whole;
  noRanges.ignoreRange = true;
  TestResponse noRangesDrops = dropsEveryMiB;
  noRangesDrops.ignoreRange = true;
  TestResponse wrongPart = whole;
  wrongPart.wrongPart = true;
  struct Case {
    const char* name;
    // What an earlier run left in the partial file: the first bytes of the file, or other bytes.
    uint64_t partialBytes;
    bool partialWrong;
    std::vector<TestResponse> served;
    std::vector<std::string> ranges;  // asked for, request by request
    uint64_t bodyBytes;               // sent by the server in all
  };
  const std::vector<Case> cases = {
      {.name = "dropped every MiB",
       .partialBytes = 0,
       .partialWrong = false,
       .served = {dropsEveryMiB},
       .ranges = {"", "bytes=1048576-", "bytes=2097152-"},
       .bodyBytes = kSize},
      {.name = "left by an earlier run",
       .partialBytes = 2 * kMiB + 5,
       .partialWrong = false,
       .served = {whole},
       .ranges = {"bytes=2097157-"},
       .bodyBytes = kSize - 2 * kMiB - 5},
      {.name = "a server without ranges",
       .partialBytes = 0,
       .partialWrong = false,
       .served = {noRangesDrops, noRanges},
       .ranges = {"", "bytes=1048576-"},
       .bodyBytes = kMiB + kSize},
      {.name = "a wrong part",
       .partialBytes = 0,
       .partialWrong = false,
       .served = {dropsEveryMiB, wrongPart, whole},
       .ranges = {"", "bytes=1048576-", ""},
       .bodyBytes = kMiB + (kSize - kMiB) + kSize},
      {.name = "an earlier part longer than the file",
       .partialBytes = kSize + 10,
       .partialWrong = true,
       .served = {whole},
       .ranges = {"bytes=3145738-", ""},
       .bodyBytes = kSize},
      // The refusal of the wrong part says nothing about the cut attempts after it.
      {.name = "a wrong part of the file's length, then a link that drops every MiB",
       .partialBytes = kSize,
       .partialWrong = true,
       .served = {dropsEveryMiB},
       .ranges = {"bytes=3145728-", "", "bytes=1048576-", "bytes=2097152-"},
       .bodyBytes = kSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder install;
    if (c.partialBytes > 0) {
      std::string earlier = generated.substr(0, std::min(c.partialBytes, kSize));
      earlier.resize(c.partialBytes, 'x');
      if (c.partialWrong)
        earlier[0] = static_cast<char>(earlier[0] ^ 1);
      install.write(PartialFileName(md5, "big.pak"), earlier);
    }
    auto server = std::make_unique<TestHttpsServer>(Pki().serverCertificatePem, Pki().serverKeyPem);
    ServeInTurn(*server, "/files/big.pak", c.served);
    const std::string url = server->url("/files/big.pak");
    auto task = listBigFile(url, install.path(), md5);

    EXPECT_TRUE(task->process());

    EXPECT_TRUE(ReadFileText(install.path() / "big.pak") == generated);
    EXPECT_EQ(Listing(install.path()), std::set<std::string>{"big.pak"});
    EXPECT_EQ(server->requestRanges(), c.ranges);
    EXPECT_EQ(server->bodyBytesSent("/files/big.pak"), c.bodyBytes);
  }
}

// `size` generated bytes (GeneratedByte), as the test server sends them, and their digest text.
struct GeneratedFile {
  explicit GeneratedFile(uint64_t size) : bytes(size, '\0') {
    for (uint64_t i = 0; i < size; ++i)
      bytes[i] = static_cast<char>(GeneratedByte(i));
    md5 = digestToHex(md5String(bytes));
  }
  std::string bytes;
  std::string md5;
};

// A continuation answered with anything but the part asked for, whatever is wrong with its
// Content-Range, starts the file over, so that the next attempt asks for the whole file; the
// server answers that one rightly. A Content-Range that names the part asked for is continued.
TEST_F(SuperDownloadFileTaskTest, APartialAnswerThatIsNotThePartAskedForStartsTheFileOver) {
  constexpr uint64_t kSize = 3 << 20;
  constexpr uint64_t kHeld = (2 << 20) + 5;
  const GeneratedFile file(kSize);
  const std::string held = std::to_string(kHeld);
  const std::string size = std::to_string(kSize);
  const std::string rest = held + "-" + std::to_string(kSize - 1);
  struct Case {
    const char* name;
    std::string contentRange;  // "": none
    bool continued;
  };
  const std::vector<Case> cases = {
      {"the part asked for", "bytes " + rest + "/" + size, true},
      {"the part asked for, of a size not given", "bytes " + rest + "/*", true},
      {"the unit in capitals", "BYTES " + rest + "/" + size, true},
      {"an overlap",
       "bytes " + std::to_string(kHeld - 5) + "-" + std::to_string(kSize - 1) + "/" + size, false},
      {"a gap", "bytes " + std::to_string(kHeld + 5) + "-" + std::to_string(kSize - 1) + "/" + size,
       false},
      {"a negative first byte", "bytes -" + rest + "/" + size, false},
      {"a negative last byte", "bytes " + held + "--1/" + size, false},
      // 2^64 + the byte asked for.
      {"a first byte that overflows",
       "bytes 18446744073711648773-" + std::to_string(kSize - 1) + "/" + size, false},
      {"a size that overflows", "bytes " + rest + "/18446744073709551617", false},
      {"a last byte before the first",
       "bytes " + held + "-" + std::to_string(kHeld - 1) + "/" + size, false},
      {"a last byte past the size", "bytes " + held + "-" + size + "/" + size, false},
      {"no last byte", "bytes " + held + "-/" + size, false},
      {"no size", "bytes " + rest, false},
      {"an unsatisfied range", "bytes */" + size, false},
      {"another unit", "items " + rest + "/" + size, false},
      {"trailing garbage", "bytes " + rest + "/" + size + "x", false},
      {"garbage", "garbage", false},
      {"no Content-Range", "", false},
      // The body is the whole rest of the file: more than the header says.
      {"a body longer than its Content-Range",
       "bytes " + held + "-" + std::to_string(kHeld + 99) + "/" + size, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder install;
    install.write(PartialFileName(file.md5, "big.pak"), file.bytes.substr(0, kHeld));
    auto server = std::make_unique<TestHttpsServer>(Pki().serverCertificatePem, Pki().serverKeyPem);
    TestResponse served;
    served.generatedSize = kSize;
    const std::string contentRange = c.contentRange;
    served.contentRange = [contentRange](uint64_t) { return contentRange; };
    server->setResponse("/files/big.pak", served);
    const std::string url = server->url("/files/big.pak");
    auto task = listBigFile(url, install.path(), file.md5);

    EXPECT_TRUE(task->process());

    EXPECT_TRUE(ReadFileText(install.path() / "big.pak") == file.bytes);
    EXPECT_EQ(Listing(install.path()), std::set<std::string>{"big.pak"});
    const std::vector<std::string> asked = {"bytes=" + held + "-"};
    const std::vector<std::string> askedThenWhole = {"bytes=" + held + "-", ""};
    EXPECT_EQ(server->requestRanges(), c.continued ? asked : askedThenWhole);
  }
}

// CORVANTA_MAX_FILE_SIZE bounds the file, not each answer: no partial file grows past it, a body
// that passes it is thrown away rather than kept for the next run, and attempts that each bring a
// little more do not go on for ever.
TEST_F(SuperDownloadFileTaskTest, NoDownloadGrowsPastTheLimitOrGoesOnWithoutEnd) {
  constexpr uint64_t kLimit = 1 << 20;
  constexpr uint64_t kChunk = 256 << 10;
  setenv("CORVANTA_MAX_FILE_SIZE", std::to_string(kLimit).c_str(), 1);
  // Each attempt brings one chunk and counts only once the file has had twice its size (the
  // limit at most) in all: at most that many chunks, then the 10 counted attempts.
  constexpr size_t kMostRequests = 2 * kLimit / kChunk + 10;
  const GeneratedFile pastLimit(kLimit + kChunk);
  const GeneratedFile withinLimit(kLimit);
  const std::string neverMatches = digestToHex(md5String("listed"));

  TestResponse whole;
  whole.generatedSize = pastLimit.bytes.size();
  // 1000 bytes listed, and sent as a few KiB that unpack to 8 MiB, every time whole.
  TestResponse bomb;
  bomb.body = Gzipped(std::string(8 * kLimit, '\0'), 9);
  bomb.extraHeaders = "Content-Encoding: gzip\r\n";
  bomb.ignoreRange = true;
  // Grants every range, each as the file's last chunk, and closes after it.
  TestResponse grantsEveryRange;
  grantsEveryRange.generatedSize = 2 * kLimit;
  grantsEveryRange.closeAfterBytes = kChunk;
  grantsEveryRange.contentRange = [](uint64_t from) {
    return "bytes " + std::to_string(from) + "-" + std::to_string(from + kChunk - 1) + "/" +
           std::to_string(from + kChunk);
  };
  // Ranges answered rightly, a chunk at a time, of a file whose bytes never match.
  TestResponse dropsEveryChunk;
  dropsEveryChunk.generatedSize = withinLimit.bytes.size();
  dropsEveryChunk.closeAfterBytes = kChunk;

  struct Case {
    const char* name;
    TestResponse served;
    std::string md5;
    // Every attempt is a whole download that counts, and nothing stays for the next run.
    bool junkEveryTime;
  };
  const std::vector<Case> cases = {
      {"a file past the limit", whole, pastLimit.md5, true},
      {"a gzip bomb", bomb, digestToHex(md5String(std::string(1000, 'x'))), true},
      {"a server that grants every range", grantsEveryRange, neverMatches, false},
      {"content that never matches, a chunk at a time", dropsEveryChunk, neverMatches, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder install;
    const fs::path partial = install.path() / PartialFileName(c.md5, "big.pak");
    // The partial file's size at each request, and at the end.
    auto largest = std::make_shared<std::atomic<uint64_t>>(0);
    const auto measure = [partial, largest] {
      boost::system::error_code error;
      const uint64_t size = fs::file_size(partial, error);
      if (!error && size > largest->load())
        largest->store(size);
    };
    TestResponse served = c.served;
    served.onRequest = measure;
    auto server = std::make_unique<TestHttpsServer>(Pki().serverCertificatePem, Pki().serverKeyPem);
    server->setResponse("/files/big.pak", served);
    const std::string url = server->url("/files/big.pak");
    auto task = listBigFile(url, install.path(), c.md5);

    EXPECT_FALSE(task->process());

    measure();
    EXPECT_LE(largest->load(), kLimit);
    EXPECT_FALSE(fs::exists(install.path() / "big.pak"));
    const std::vector<std::string> ranges = server->requestRanges();
    if (c.junkEveryTime) {
      EXPECT_EQ(ranges, std::vector<std::string>(10, ""));
      EXPECT_TRUE(Listing(install.path()).empty());
    } else {
      EXPECT_LE(ranges.size(), kMostRequests);
    }
  }
}

TEST(PartialDownloadTest, NamesTieTheFileToItsTargetAndVersion) {
  const std::string md5 = "0123456789abcdef0123456789abcdef";
  const std::string name = PartialFileName(md5, "lib/data.pak");
  // The mark, all 32 characters of the version's digest, a dash, and the first 16 characters of
  // the digest of the target's relative name. Another version or another target therefore gets
  // another file, and a part is never continued for the wrong one.
  EXPECT_EQ(name, std::string(kDownloadNameMark) + md5 + "-" +
                      digestToHex(md5String("lib/data.pak")).substr(0, 16));
  EXPECT_NE(name, PartialFileName(md5, "lib/other.pak"));
  EXPECT_NE(name, PartialFileName("fedcba9876543210fedcba9876543210", "lib/data.pak"));
  const std::string mark = kDownloadNameMark;
  struct Case {
    std::string name;
    bool ours;
  };
  // Two forms count as ours: the mark with exactly ten letters or digits, and the present form
  // with its exact lengths, lower-case hex and dash. The near misses are one character short or
  // long, or have a wrong character, case or mark; a sweep that took them for ours could delete a
  // user's file.
  const std::vector<Case> cases = {
      {.name = name, .ours = true},
      {.name = mark + "AbCdE12345", .ours = true},  // what earlier versions made
      {.name = mark + "AbCdE1234", .ours = false},
      {.name = mark + "AbCdE123456", .ours = false},
      {.name = mark + "AbCd-12345", .ours = false},
      {.name = mark + "0123456789ABCDEF0123456789abcdef-" + name.substr(name.size() - 16),
       .ours = false},
      {.name = mark + md5 + "_" + name.substr(name.size() - 16), .ours = false},
      {.name = mark + md5 + "-" + name.substr(name.size() - 15), .ours = false},
      {.name = ".corvanta-other-" + md5 + "-" + name.substr(name.size() - 16), .ours = false},
      {.name = "data.pak", .ours = false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsDownloadFileName(c.name), c.ours) << c.name;
}

TEST(PartialDownloadTest, WhatItHoldsIsContinuedAndAnEmptyFileIsNotKept) {
  TempFolder folder;
  const fs::path path = folder.path() / "part";
  {
    // Each block ends the object's life before the next one opens the same name, which is refused
    // while another holder has it. Closing a file that holds bytes keeps it.
    PartialDownload file(folder.path(), "part");
    ASSERT_TRUE(file.isOpen());
    EXPECT_TRUE(file.write("abc", 3));
  }
  EXPECT_EQ(ReadFileText(path), "abc");
  {
    PartialDownload file(folder.path(), "part");
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), 3u);
    // The digest covers the bytes found on disk, not just those written through this object.
    // Asking for it does not end the hashing: the next write continues it to the digest of
    // "abcdef".
    EXPECT_EQ(file.digest(), md5String("abc"));
    EXPECT_TRUE(file.write("def", 3));
    EXPECT_EQ(file.digest(), md5String("abcdef"));
    // A second holder (another run) does not get it while it is open.
    EXPECT_FALSE(PartialDownload(folder.path(), "part").isOpen());
  }
  // The refused second holder neither changed nor removed the file.
  EXPECT_EQ(ReadFileText(path), "abcdef");
  {
    PartialDownload file(folder.path(), "part");
    EXPECT_TRUE(file.restart());
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(file.digest(), md5String(""));
  }
  // After restart() nothing was written, so closing removed the empty file.
  EXPECT_FALSE(fs::exists(path));
}

// Only a regular file that has no other name is ever continued. Whatever else holds the name is
// removed, never followed; what cannot be removed leaves the download a fresh name of its own.
TEST(PartialDownloadTest, WhatElseHoldsTheNameIsNeverFollowedNorContinued) {
  struct Case {
    const char* name;
    // Puts the thing in the way at `at`; false when this system cannot make it.
    std::function<bool(const fs::path& at, const fs::path& outside)> plant;
    // The name stays taken (a folder with content), so a fresh name is used.
    bool freshName = false;
  };
  const std::vector<Case> cases = {
    {.name = "a link to a file outside",
     .plant = [](const fs::path& at,
                 const fs::path& outside) { return MakeSymlink(outside / "victim.txt", at); }},
    {.name = "a dangling link",
     .plant = [](const fs::path& at,
                 const fs::path& outside) { return MakeSymlink(outside / "absent", at); }},
    {.name = "a second name of a file outside",
     .plant =
         [](const fs::path& at, const fs::path& outside) {
           boost::system::error_code error;
           fs::create_hard_link(outside / "victim.txt", at, error);
           return !error;
         }},
#if !defined(_WIN32)
    {.name = "a pipe",
     .plant = [](const fs::path& at, const fs::path&) { return ::mkfifo(at.c_str(), 0644) == 0; }},
#endif
    {.name = "an empty folder",
     .plant = [](const fs::path& at, const fs::path&) { return fs::create_directory(at); }},
    {.name = "a folder with content",
     .plant =
         [](const fs::path& at, const fs::path&) {
           fs::create_directories(at / "inside");
           return true;
         },
     .freshName = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    TempFolder outside;
    const fs::path victim = outside.write("victim.txt", "the user's");
    const fs::path at = folder.path() / "part";
    if (!c.plant(at, outside.path())) {
      std::printf("  skipped: %s cannot be made here\n", c.name);
      continue;
    }
    fs::path written;
    {
      PartialDownload file(folder.path(), "part");
      ASSERT_TRUE(file.isOpen());
      // Nothing of what was there is taken for a part of the download.
      EXPECT_EQ(file.size(), 0u);
      EXPECT_EQ(file.digest(), md5String(""));
      EXPECT_TRUE(file.write("new", 3));
      EXPECT_TRUE(file.flush());
      written = file.path();
      EXPECT_EQ(written.parent_path(), folder.path());
      if (c.freshName) {
        EXPECT_NE(written, at);
        EXPECT_TRUE(IsDownloadFileName(written.filename().string())) << written;
      } else {
        EXPECT_EQ(written, at);
      }
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(written)));
      EXPECT_EQ(fs::hard_link_count(written), 1u);
#if !defined(_WIN32)
      // On Windows the lock the file is held with keeps other readers out until it closes.
      EXPECT_EQ(ReadFileText(written), "new");
#endif
    }
    EXPECT_EQ(ReadFileText(victim), "the user's");
    EXPECT_EQ(fs::hard_link_count(victim), 1u);
    EXPECT_FALSE(fs::exists(outside.path() / "absent"));
    if (c.freshName) {
      // Never continued, so it does not outlive its download; the folder stays as it was.
      EXPECT_EQ(Listing(folder.path()), (std::set<std::string>{"part", "part/inside"}));
    } else {
      EXPECT_EQ(Listing(folder.path()), std::set<std::string>{"part"});
      EXPECT_EQ(ReadFileText(at), "new");
      // Continued from here on, as any part of a download.
      PartialDownload again(folder.path(), "part");
      EXPECT_EQ(again.size(), 3u);
    }
  }
}

// The sweep once the list is checked: the partial files of this run's downloads stay, and so does
// whatever a living download holds; every other file of ours goes, in the whole install tree.
TEST(RemoveLeftoverDownloadsTaskTest, OnlyOurUnwantedUnlockedFilesInTheFolderTreeGo) {
  TempFolder folder;
  TempFolder outside;
  const fs::path victim = outside.write("victim.bin", "the user's");
  const std::string mark = kDownloadNameMark;
  outside.write(mark + "OUTSIDE000", "behind a folder link");
  const std::string md5 = digestToHex(md5String("listed"));
  const std::string wanted = "lib/" + PartialFileName(md5, "lib/x.bin");
  const std::string older_version =
      "lib/" + PartialFileName(digestToHex(md5String("older")), "lib/x.bin");
  const std::string ours = mark + "AbCdE12345";
  const std::string ours_below = "lib/" + mark + "ABCDEFGHIJ";
  // The wanted file's name in another folder than its own: not wanted.
  const std::string misplaced = "other/" + PartialFileName(md5, "lib/x.bin");
  // Everything else has to stay: names near ours, ours as a link or a folder, a folder link's
  // content, and the file a living download writes.
  folder.write(wanted, "the first half");
  folder.write(older_version, "of another version");
  folder.write(ours, "left by a killed run");
  folder.write(ours_below, "left in a subfolder");
  folder.write(misplaced, "of the wanted name, elsewhere");
  folder.write(mark + "012345678", "one short");
  folder.write(mark + "0123456789A", "one long");
  folder.write("AbCdEfGhIj", "a name of the user's");
  folder.write(mark + "FOLDER0000/inside.txt", "a folder with our name");
  fs::create_symlink(victim, folder.path() / (mark + "LINK000000"));
  fs::create_symlink(outside.path(), folder.path() / "linked");
  folder.write("user.txt", "the user's");
  const std::string living = PartialFileName(digestToHex(md5String("other")), "lib/y.bin");
  PartialDownload writing(folder.path() / "lib", living);
  ASSERT_TRUE(writing.isOpen());
  ASSERT_TRUE(writing.write("y", 1));
  ASSERT_TRUE(writing.flush());
  std::set<std::string> expected = Listing(folder.path());
  expected.erase(older_version);
  expected.erase(ours);
  expected.erase(ours_below);
  expected.erase(misplaced);
  UpdaterApi api;
  states::UpdateList list;
  list.files.resize(2);
  list.files[0].filename = "lib/x.bin";
  list.files[0].md5 = md5;
  list.files[1].filename = "user.txt";  // current: wants no partial file
  list.files[1].md5 = digestToHex(md5String("the user's"));
  api.updateState().setUpdateList(list);
  api.updateState().setFileFlags("user.txt", false, false);
  LogCapture log;

  EXPECT_TRUE(std::make_shared<RemoveLeftoverDownloadsTask>(&api, folder.path())->process());

  EXPECT_EQ(Listing(folder.path()), expected);
  EXPECT_EQ(ReadFileText(victim), "the user's");
  EXPECT_EQ(ReadFileText(folder.path() / wanted), "the first half");
  const std::vector<std::string> records = log.messagesOf("RemoveLeftoverDownloads");
  EXPECT_EQ(records.size(), 5u) << testing::PrintToString(records);
  EXPECT_EQ(std::count(records.begin(), records.end(),
                       "kept " + writing.path().string() + ": another run writes it"),
            1);
  // A folder that is not there is nothing to clean.
  EXPECT_TRUE(
      std::make_shared<RemoveLeftoverDownloadsTask>(&api, folder.path() / "absent")->process());
}

// A download cut short behind a folder link leaves its part outside the install tree, which the
// install folder's sweep does not enter: a later run finds it through the record of such folders,
// and removes it once no download wants it, whatever its list names and wherever the link points
// by then.
TEST_F(SuperDownloadFileTaskTest, APartLeftBehindAFolderLinkGoesOnceNoDownloadWantsIt) {
  const std::string content(200000, 'p');
  const std::string md5 = digestToHex(md5String(content));
  const std::string partial = PartialFileName(md5, "assets/big.pak");
  struct Case {
    const char* name;
    // What the next run's list names.
    std::vector<std::string> listed;
    bool linkRemoved;
    bool partStays;
  };
  const std::vector<Case> cases = {
      {.name = "the list names no file there any more",
       .listed = {"other.pak"},
       .linkRemoved = false,
       .partStays = false},
      {.name = "the link has gone", .listed = {}, .linkRemoved = true, .partStays = false},
      {.name = "the file is still listed",
       .listed = {"assets/big.pak"},
       .linkRemoved = false,
       .partStays = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder install;
    TempFolder outside;
    fs::create_directories(outside.path() / "assets");
    if (!MakeSymlink(outside.path() / "assets", install.path() / "assets", true))
      GTEST_SKIP() << "no folder link can be made here (under Wine CreateSymbolicLinkW makes none)";
    {
      UpdaterApi first;
      states::UpdateList list;
      list.files.resize(1);
      list.files[0].filename = "assets/big.pak";
      list.files[0].url = server_->url("/files/assets/big.pak");
      list.files[0].md5 = md5;
      first.updateState().setUpdateList(list);
      auto task = std::make_shared<SuperDownloadFileTask>(&first, list.files[0].url, install.path(),
                                                          "assets/big.pak", md5, false, "");
      // The first half arrives, then the connection drops; the run ends at the next attempt.
      TestResponse cut;
      cut.body = content.substr(0, content.size() / 2);
      cut.announcedLength = content.size();
      cut.fault = TestResponse::Fault::kTruncated;
      TestResponse ended{404, "not found"};
      ended.onRequest = [weak = std::weak_ptr<SuperDownloadFileTask>(task)] {
        if (const auto held = weak.lock())
          held->abort();
      };
      ServeInTurn(*server_, "/files/assets/big.pak", {cut, ended});
      EXPECT_FALSE(task->process());
    }
    ASSERT_EQ(Listing(outside.path() / "assets"), std::set<std::string>{partial});
    if (c.linkRemoved)
      fs::remove(install.path() / "assets");

    UpdaterApi next;
    states::UpdateList list;
    for (const std::string& name : c.listed) {
      states::UpdateFileRecord record;
      record.filename = name;
      record.md5 = md5;
      list.files.push_back(record);
    }
    next.updateState().setUpdateList(list);
    LogCapture log;
    EXPECT_TRUE(std::make_shared<RemoveLeftoverDownloadsTask>(&next, install.path())->process());

    const fs::path part = fs::canonical(outside.path() / "assets") / partial;
    EXPECT_EQ(fs::exists(part), c.partStays);
    EXPECT_EQ(log.messagesOf("RemoveLeftoverDownloads"),
              c.partStays ? std::vector<std::string>{}
                          : std::vector<std::string>{"removed " + part.string()});
    // The record of the folder goes with the last part of ours in it.
    EXPECT_EQ(fs::exists(install.path() / kDownloadFolderRecordName), c.partStays);
    if (c.partStays) {
      // The next run continues it; once in place, nothing of ours is left there, nor the record.
      server_->setResponse("/files/assets/big.pak", {200, content});
      auto task =
          std::make_shared<SuperDownloadFileTask>(&next, server_->url("/files/assets/big.pak"),
                                                  install.path(), "assets/big.pak", md5, false, "");
      EXPECT_TRUE(task->process());
      EXPECT_EQ(Listing(outside.path() / "assets"), std::set<std::string>{"big.pak"});
      EXPECT_FALSE(fs::exists(install.path() / kDownloadFolderRecordName));
    }
  }
}

}  // namespace
}  // namespace updater::tasks
