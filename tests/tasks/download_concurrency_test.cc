#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "runtime/task_base.h"
#include "tests/support/https_test_fixture.h"
#include "tests/support/temp_folder.h"
#include "updater/tasks/download_folder_record.h"
#include "updater/tasks/file_update_feeder.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/partial_download.h"
#include "updater/tasks/super_download_file_task.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {
namespace {

namespace fs = boost::filesystem;
using states::UpdateStateEvents;

// Fulfils a promise on the first AllDone.
class AllDoneWaiter : public states::IListenerBase<UpdateStateEvents> {
 public:
  void onEvent(UpdateStateEvents event) override {
    if (event == UpdateStateEvents::AllDone && !done_) {
      done_ = true;
      promise_.set_value();
    }
  }
  std::future<void> future() { return promise_.get_future(); }

 private:
  bool done_ = false;  // guarded by the state's lock, under which events arrive
  std::promise<void> promise_;
};

class DownloadConcurrencyTest : public HttpsTest {
 protected:
  // The record of a file the server serves at "/" + name.
  states::UpdateFileRecord ServedFile(const std::string& name, const std::string& content) {
    server_->setResponse("/" + name, {200, content});
    states::UpdateFileRecord record;
    record.filename = name;
    record.url = server_->url("/" + name);
    record.md5 = digestToHex(md5String(content));
    return record;
  }
};

// Downloads on both workers at once each get a temporary file of their own, so every target ends
// with its own content and no temporary file is left.
TEST_F(DownloadConcurrencyTest, ParallelDownloadsInstallEachFileWithItsOwnContent) {
  TempFolder folder;
  constexpr int kFiles = 12;
  states::UpdateList list;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "file" + std::to_string(i) + ".bin";
    const std::string content(50000 + i * 1000, static_cast<char>('a' + i));
    list.files.push_back(ServedFile(name, content));
  }
  AllDoneWaiter waiter;
  std::future<void> all_done = waiter.future();
  {
    UpdaterApi api;
    api.updateState().setUpdateList(list);
    api.updateState().addListener(&waiter);
    for (const states::UpdateFileRecord& record : list.files) {
      api.pool().post(std::make_shared<SuperDownloadFileTask>(
          &api, record.url, folder.path(), record.filename, record.md5, false, ""));
    }
    EXPECT_EQ(all_done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    api.updateState().removeListener(&waiter);
  }

  std::set<std::string> expected;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "file" + std::to_string(i) + ".bin";
    expected.insert(name);
    EXPECT_EQ(ReadFileText(folder.path() / name),
              std::string(50000 + i * 1000, static_cast<char>('a' + i)));
  }
  std::set<std::string> found;
  for (fs::directory_iterator it(folder.path()), end; it != end; ++it)
    found.insert(it->path().filename().string());
  EXPECT_EQ(found, expected);
}

// Records every event and, like the update screen, starts the file updates from inside
// FilesNeedWork, with the state locked.
class UpdateScreenStandIn : public states::IListenerBase<UpdateStateEvents> {
 public:
  UpdateScreenStandIn(UpdaterApi& api, fs::path folder) : api_(api), folder_(std::move(folder)) {}

  void onEvent(UpdateStateEvents event) override {
    events_.push_back(event);
    if (event == UpdateStateEvents::FilesNeedWork)
      api_.startFileUpdates(folder_);
    if (event == UpdateStateEvents::AllDone && !done_) {
      done_ = true;
      promise_.set_value();
    }
  }
  std::future<void> future() { return promise_.get_future(); }
  // Read once AllDone has come and the pool has stopped.
  const std::vector<UpdateStateEvents>& events() const { return events_; }

 private:
  UpdaterApi& api_;
  const fs::path folder_;
  // Guarded by the state's lock, under which events arrive.
  std::vector<UpdateStateEvents> events_;
  bool done_ = false;
  std::promise<void> promise_;
};

// A list long enough that the downloads run while the rest of it is still being queued: every
// file is written once, the events come in the order the state gives them (each file marked done,
// then written; AllDone once, last), and each worker keeps to the one connection it opened.
TEST_F(DownloadConcurrencyTest, EventsStayInOrderWhileQueuingOverlapsTheDownloads) {
  TempFolder folder;
  constexpr int kFiles = 400;
  states::UpdateList list;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    const std::string content = "content of " + name;
    list.files.push_back(ServedFile(name, content));
  }
  std::vector<UpdateStateEvents> events;
  {
    UpdaterApi api;
    UpdateScreenStandIn screen(api, folder.path());
    std::future<void> all_done = screen.future();
    api.updateState().setUpdateList(list);
    api.updateState().addListener(&screen);
    api.pool().post(api.factory().createCheckFilesTask(folder.path()));
    ASSERT_EQ(all_done.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    api.updateState().removeListener(&screen);
    api.pool().AbortStop();
    events = screen.events();
  }

  using E = UpdateStateEvents;
  std::vector<E> expected = {E::FilesNeedWork};
  for (int i = 0; i < kFiles; ++i) {
    expected.push_back(E::ProgressChanged);
    expected.push_back(E::FileWritten);
  }
  expected.push_back(E::AllDone);
  EXPECT_EQ(events, expected);
  for (int i = 0; i < kFiles; i += 37) {
    const std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    EXPECT_EQ(ReadFileText(folder.path() / name), "content of " + name);
  }
  EXPECT_EQ(server_->requestTargets().size(), static_cast<size_t>(kFiles));
  EXPECT_LE(server_->acceptedConnections(), 2);
}

// Counts the files written; fulfils a promise once `wanted` have been.
class WrittenCounter : public states::IListenerBase<UpdateStateEvents> {
 public:
  explicit WrittenCounter(int wanted) : wanted_(wanted) {}
  void onEvent(UpdateStateEvents event) override {
    if (event == UpdateStateEvents::FileWritten && ++written_ == wanted_)
      promise_.set_value();
  }
  std::future<void> future() { return promise_.get_future(); }

 private:
  const int wanted_;
  int written_ = 0;  // guarded by the state's lock, under which events arrive
  std::promise<void> promise_;
};

// The tasks of a long list are made as the workers take them, never more than the feeder's limit
// waiting at once; the removals among the downloads run too. While one download hangs, the other
// worker still goes through the rest of the list, and stopping the pool then ends the hung one and
// queues nothing more.
TEST_F(DownloadConcurrencyTest, TasksAreMadeAsTheWorkersTakeThemAndAHungDownloadHoldsNoOtherBack) {
  TempFolder folder;
  constexpr int kFiles = 120;
  constexpr int kHung = 5;
  constexpr size_t kLimit = 3;
  std::promise<void> hung_asked;
  states::UpdateList list;
  int downloads = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "d" + std::to_string(i % 4) + "/f" + std::to_string(i);
    list.files.push_back(ServedFile(name, "content of " + name));
    if (i % 10 == 9) {
      // An installed file the list no longer wants.
      folder.write(name, "old");
      list.files.back().needsDownload = false;
      list.files.back().needsRemove = true;
    } else {
      list.files.back().needsDownload = true;
      ++downloads;
    }
  }
  TestResponse hung{200, "never sent"};
  hung.fault = TestResponse::Fault::kDelayHeaders;
  hung.delay = std::chrono::seconds(120);
  hung.onRequest = [&hung_asked] { hung_asked.set_value(); };
  server_->setResponse("/" + list.files[kHung].filename, hung);

  UpdaterApi api;
  // A removal counts as written too.
  WrittenCounter counter(kFiles - 1);
  std::future<void> others_written = counter.future();
  api.updateState().setUpdateList(list);
  api.updateState().addListener(&counter);
  auto feeder = std::make_shared<FileUpdateFeeder>(
      &api,
      std::make_shared<const states::FileListSnapshot>(api.updateState().getFileListSnapshot()),
      folder.path(), nullptr, nullptr, kLimit);
  feeder->feed();
  ASSERT_EQ(hung_asked.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ASSERT_EQ(others_written.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  api.pool().AbortStop();
  api.updateState().removeListener(&counter);

  EXPECT_EQ(feeder->mostQueuedForTesting(), kLimit);
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = list.files[i].filename;
    if (i == kHung)
      EXPECT_FALSE(fs::exists(folder.path() / name)) << name;
    else if (i % 10 == 9)
      EXPECT_FALSE(fs::exists(folder.path() / name)) << name;
    else
      EXPECT_EQ(ReadFileText(folder.path() / name), "content of " + name);
  }
  EXPECT_EQ(server_->requestTargets().size(), static_cast<size_t>(downloads));
  const states::UpdateList after = api.updateState().getUpdateList();
  for (int i = 0; i < kFiles; ++i)
    EXPECT_EQ(after.files[i].done, i != kHung) << after.files[i].filename;
}

// A download that fails early in a long list leaves the other files to go on: its error (and the
// follow-up) run only once every other file of the list has been queued, and so after the workers
// took them, as when every task was queued up front.
TEST_F(DownloadConcurrencyTest, AFailedDownloadsErrorComesBehindTheRestOfTheList) {
  TempFolder folder;
  constexpr int kFiles = 60;
  constexpr int kFailing = 2;
  states::UpdateList list;
  for (int i = 0; i < kFiles; ++i) {
    // The failing file's folder is a file: it cannot be written, and no attempt is repeated.
    const std::string name =
        i == kFailing ? std::string("blocked/f")
                      : "d" + std::to_string(i % 3) + "/f" + std::to_string(i);
    list.files.push_back(ServedFile(name, "content of " + name));
    list.files.back().needsDownload = true;
  }
  folder.write("blocked", "a file where the list wants a folder");

  UpdaterApi api;
  api.updateState().setUpdateList(list);
  std::promise<size_t> errorRan;
  int errors = 0;
  auto error = std::make_shared<FunctionTask>([&] {
    const states::UpdateList now = api.updateState().getUpdateList();
    errorRan.set_value(static_cast<size_t>(
        std::count_if(now.files.begin(), now.files.end(), [](const auto& f) { return f.done; })));
    ++errors;
    return true;
  });
  auto feeder = std::make_shared<FileUpdateFeeder>(
      &api,
      std::make_shared<const states::FileListSnapshot>(api.updateState().getFileListSnapshot()),
      folder.path(), error, nullptr, 3);
  feeder->feed();
  std::future<size_t> done = errorRan.get_future();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // Every other file had been queued ahead of the error; the one worker not running it may still
  // be writing the last of them.
  EXPECT_GE(done.get(), static_cast<size_t>(kFiles - 2));
  const auto doneCount = [&] {
    const states::UpdateList now = api.updateState().getUpdateList();
    return std::count_if(now.files.begin(), now.files.end(), [](const auto& f) { return f.done; });
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (doneCount() < kFiles - 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  api.pool().AbortStop();
  EXPECT_EQ(errors, 1);
  for (int i = 0; i < kFiles; ++i) {
    if (i != kFailing) {
      EXPECT_TRUE(fs::exists(folder.path() / list.files[i].filename)) << list.files[i].filename;
    }
  }
}

// Downloads on both workers into folders behind links, beside the sweep, with a part an earlier
// run left behind one of the links for a file no longer listed: the two workers and the sweep
// share the note of those folders. Every file is installed, the old part goes, and with every
// download done the note goes too.
TEST_F(DownloadConcurrencyTest, DownloadsBehindFolderLinksBesideTheSweepLeaveNoNote) {
  TempFolder folder;
  TempFolder outside;
  constexpr int kFolders = 4;
  for (int i = 0; i < kFolders; ++i) {
    const std::string name = "d" + std::to_string(i);
    fs::create_directories(outside.path() / name);
    if (!MakeSymlink(outside.path() / name, folder.path() / name, true))
      GTEST_SKIP() << "no folder link can be made here (under Wine CreateSymbolicLinkW makes none)";
  }
  const fs::path earlier =
      fs::canonical(outside.path() / "d0") /
      PartialFileName(digestToHex(md5String("an unlisted file")), "d0/gone.bin");
  {
    // An earlier run was cut short there, after it had noted the folder.
    UpdaterApi api;
    api.downloadFolders().rememberIfLinked(folder.path(), "d0", earlier.filename().string());
    outside.write("d0/" + earlier.filename().string(), "a part");
  }
  ASSERT_TRUE(fs::exists(folder.path() / kDownloadFolderRecordName));
  constexpr int kFiles = 60;
  states::UpdateList list;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "d" + std::to_string(i % kFolders) + "/f" + std::to_string(i);
    list.files.push_back(ServedFile(name, std::string(1000 + i, static_cast<char>('a' + i % 26))));
  }
  {
    UpdaterApi api;
    UpdateScreenStandIn screen(api, folder.path());
    std::future<void> all_done = screen.future();
    api.updateState().setUpdateList(list);
    api.updateState().addListener(&screen);
    api.startFileCheck(folder.path());
    ASSERT_EQ(all_done.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    api.updateState().removeListener(&screen);
    // The sweep may still be running: the pool ends once it has.
    api.pool().AbortStop();
  }

  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "d" + std::to_string(i % kFolders) + "/f" + std::to_string(i);
    EXPECT_EQ(ReadFileText(folder.path() / name),
              std::string(1000 + i, static_cast<char>('a' + i % 26)));
  }
  EXPECT_FALSE(fs::exists(earlier));
  std::set<std::string> found;
  for (fs::directory_iterator it(folder.path()), end; it != end; ++it)
    found.insert(it->path().filename().string());
  EXPECT_EQ(found, (std::set<std::string>{"d0", "d1", "d2", "d3"}));
}

}  // namespace
}  // namespace updater::tasks
