// The file check on both pool workers: the check task and its hashing helper share the files,
// and only the check task sets the flags and raises the verdict.
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/temp_folder.h"
#include "updater/tasks/check_files_task.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {
namespace {

namespace fs = boost::filesystem;
using states::UpdateStateEvents;

constexpr auto kWaitLimit = std::chrono::seconds(60);

// A release whose files are, by their index, current, changed, missing, or listed for removal
// and present: every outcome of the check, spread over the whole list.
struct Release {
  states::UpdateList list;
  std::vector<bool> needsDownload;
  std::vector<bool> needsRemove;
};

Release MakeRelease(const TempFolder& folder, int count) {
  Release release;
  for (int i = 0; i < count; ++i) {
    const std::string name = "d" + std::to_string(i % 5) + "/f" + std::to_string(i);
    const std::string content = "content of " + name;
    states::UpdateFileRecord record;
    record.filename = name;
    record.md5 = digestToHex(md5String(content));
    // Flags of an earlier check must be overwritten.
    record.needsDownload = true;
    record.needsRemove = true;
    switch (i % 4) {
      case 0:
        folder.write(name, content);
        break;
      case 1:
        folder.write(name, content + " changed");
        break;
      case 2:
        break;
      case 3:
        folder.write(name, content);
        record.shouldBeRemoved = true;
        break;
    }
    release.needsDownload.push_back(i % 4 == 1 || i % 4 == 2);
    release.needsRemove.push_back(i % 4 == 3);
    release.list.files.push_back(record);
  }
  return release;
}

// Takes the flags of every record at the verdict, inside its delivery, and fulfils a promise with
// the verdicts so far.
class VerdictRecorder : public states::IListenerBase<UpdateStateEvents> {
 public:
  explicit VerdictRecorder(UpdaterApi& api) : api_(api) {}
  void onEvent(UpdateStateEvents event) override {
    if (event != UpdateStateEvents::FilesNeedWork && event != UpdateStateEvents::AllDone)
      return;
    verdicts_.push_back(event);
    if (verdicts_.size() == 1) {
      files_at_verdict_ = api_.updateState().getUpdateList().files;
      promise_.set_value();
    }
  }
  std::future<void> future() { return promise_.get_future(); }
  // Read once the verdict has come and the pool has stopped.
  const std::vector<UpdateStateEvents>& verdicts() const { return verdicts_; }
  const std::vector<states::UpdateFileRecord>& filesAtVerdict() const { return files_at_verdict_; }

 private:
  UpdaterApi& api_;
  // Guarded by the state's lock, under which events arrive.
  std::vector<UpdateStateEvents> verdicts_;
  std::vector<states::UpdateFileRecord> files_at_verdict_;
  std::promise<void> promise_;
};

void ExpectFlags(const Release& release, const std::vector<states::UpdateFileRecord>& files) {
  ASSERT_EQ(files.size(), release.list.files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].needsDownload, release.needsDownload[i]) << files[i].filename;
    EXPECT_EQ(files[i].needsRemove, release.needsRemove[i]) << files[i].filename;
  }
}

// Holds the first listed file until the second has been looked at on another thread, so the two
// are hashed at the same time and the later ones are done before the first.
class HeldFirstFileCheck : public CheckFilesTask {
 public:
  HeldFirstFileCheck(UpdaterApi* api, const fs::path& folder, std::string first, std::string second)
      : CheckFilesTask(api, folder), first_(std::move(first)), second_(std::move(second)) {}

  bool secondSeenWhileFirstHeld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return second_seen_while_first_held_;
  }
  std::map<std::string, std::thread::id> threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 protected:
  FileVerdict verifyFile(const fs::path& path, std::string_view md5) const override {
    const std::string name = path.filename().string();
    const FileVerdict verdict = CheckFilesTask::verifyFile(path, md5);
    std::unique_lock<std::mutex> lock(mutex_);
    threads_[name] = std::this_thread::get_id();
    if (name == second_) {
      second_done_ = true;
      changed_.notify_all();
    } else if (name == first_) {
      second_seen_while_first_held_ =
          changed_.wait_for(lock, kWaitLimit, [this] { return second_done_; });
    }
    return verdict;
  }

 private:
  const std::string first_;
  const std::string second_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable bool second_done_ = false;
  mutable bool second_seen_while_first_held_ = false;
  mutable std::map<std::string, std::thread::id> threads_;
};

// Two files are hashed at once on the two workers; though the later files are looked at before
// the first, every record gets its own flags and the verdict comes once, after all of them.
TEST(CheckFilesConcurrencyTest, BothWorkersHashAndTheVerdictFollowsEveryFlag) {
  TempFolder folder;
  const Release release = MakeRelease(folder, 240);
  UpdaterApi api;
  api.updateState().setUpdateList(release.list);
  VerdictRecorder recorder(api);
  std::future<void> verdict = recorder.future();
  api.updateState().addListener(&recorder);
  auto check = std::make_shared<HeldFirstFileCheck>(&api, folder.path(), "f0", "f1");
  api.pool().post(check);
  ASSERT_EQ(verdict.wait_for(kWaitLimit), std::future_status::ready);
  api.updateState().removeListener(&recorder);
  api.pool().AbortStop();

  EXPECT_TRUE(check->secondSeenWhileFirstHeld());
  const std::map<std::string, std::thread::id> threads = check->threads();
  ASSERT_EQ(threads.size(), release.list.files.size());
  EXPECT_NE(threads.at("f0"), threads.at("f1"));
  EXPECT_EQ(recorder.verdicts(), std::vector<UpdateStateEvents>{UpdateStateEvents::FilesNeedWork});
  ExpectFlags(release, recorder.filesAtVerdict());
  ExpectFlags(release, api.updateState().getUpdateList().files);
}

// Holds the check task on its first file until the helper has taken the last one, and the helper
// on the last one for a moment or until the verdict: a verdict given before the helper's last
// file was looked at comes while it is held, and the last record's flags are then wrong.
class HelperTakesTheLastFileCheck : public CheckFilesTask {
 public:
  HelperTakesTheLastFileCheck(UpdaterApi* api, const fs::path& folder, std::string last)
      : CheckFilesTask(api, folder), last_(std::move(last)) {}

  bool process() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      check_thread_ = std::this_thread::get_id();
    }
    return CheckFilesTask::process();
  }

  // Called by the verdict's listener.
  void verdictGiven() {
    std::lock_guard<std::mutex> lock(mutex_);
    verdict_given_ = true;
    changed_.notify_all();
  }
  bool lastTakenByHelper() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_taken_by_helper_;
  }

 protected:
  FileVerdict verifyFile(const fs::path& path, std::string_view md5) const override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (std::this_thread::get_id() == check_thread_) {
      changed_.wait_for(lock, kWaitLimit, [this] { return last_taken_by_helper_; });
    } else if (path.filename().string() == last_) {
      last_taken_by_helper_ = true;
      changed_.notify_all();
      // The check task, let go, has only its own file left to finish: a verdict that does not
      // wait for this one comes well within this time. One that waits comes after it.
      changed_.wait_for(lock, std::chrono::milliseconds(300), [this] { return verdict_given_; });
    }
    lock.unlock();
    return CheckFilesTask::verifyFile(path, md5);
  }

 private:
  const std::string last_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::thread::id check_thread_;
  mutable bool last_taken_by_helper_ = false;
  bool verdict_given_ = false;
};

// Tells the check of the verdict, after VerdictRecorder has taken the flags.
class VerdictRelay : public states::IListenerBase<UpdateStateEvents> {
 public:
  explicit VerdictRelay(HelperTakesTheLastFileCheck* check) : check_(check) {}
  void onEvent(UpdateStateEvents event) override {
    if (event == UpdateStateEvents::FilesNeedWork || event == UpdateStateEvents::AllDone)
      check_->verdictGiven();
  }

 private:
  HelperTakesTheLastFileCheck* check_;
};

TEST(CheckFilesConcurrencyTest, TheVerdictWaitsForTheFileTheHelperLooksAtLast) {
  TempFolder folder;
  constexpr int kFiles = 40;
  // The last file is listed for removal and present: flags an earlier check left (both set) are
  // wrong for it until it has been looked at.
  const Release release = MakeRelease(folder, kFiles);
  UpdaterApi api;
  api.updateState().setUpdateList(release.list);
  auto check = std::make_shared<HelperTakesTheLastFileCheck>(&api, folder.path(),
                                                             "f" + std::to_string(kFiles - 1));
  VerdictRecorder recorder(api);
  VerdictRelay relay(check.get());
  std::future<void> verdict = recorder.future();
  api.updateState().addListener(&recorder);
  api.updateState().addListener(&relay);
  api.pool().post(check);
  ASSERT_EQ(verdict.wait_for(kWaitLimit), std::future_status::ready);
  api.updateState().removeListener(&relay);
  api.updateState().removeListener(&recorder);
  api.pool().AbortStop();

  EXPECT_TRUE(check->lastTakenByHelper());
  EXPECT_EQ(recorder.verdicts(), std::vector<UpdateStateEvents>{UpdateStateEvents::FilesNeedWork});
  ExpectFlags(release, recorder.filesAtVerdict());
}

enum class OtherWorker { kBusy, kStopped };

// The check never waits for a helper that cannot start: with the other worker busy until the
// verdict has come, or the pool stopped, the check task looks at every file alone.
class CheckFilesAloneTest : public testing::TestWithParam<OtherWorker> {};

TEST_P(CheckFilesAloneTest, TheCheckEndsWithoutItsHelper) {
  TempFolder folder;
  const Release release = MakeRelease(folder, 40);
  UpdaterApi api;
  api.updateState().setUpdateList(release.list);
  VerdictRecorder recorder(api);
  std::future<void> verdict = recorder.future();
  api.updateState().addListener(&recorder);
  auto check = std::make_shared<CheckFilesTask>(&api, folder.path());
  if (GetParam() == OtherWorker::kBusy) {
    std::promise<void> busy;
    std::promise<void> release_worker;
    std::shared_future<void> worker_released = release_worker.get_future().share();
    api.pool().post(std::make_shared<FunctionTask>([&busy, worker_released] {
      busy.set_value();
      worker_released.wait();
      return true;
    }));
    busy.get_future().wait();
    api.pool().post(check);
    const bool ready = verdict.wait_for(kWaitLimit) == std::future_status::ready;
    release_worker.set_value();
    ASSERT_TRUE(ready);
  } else {
    api.pool().AbortStop();
    EXPECT_TRUE(check->process());
    ASSERT_EQ(verdict.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  }
  api.updateState().removeListener(&recorder);
  api.pool().AbortStop();
  EXPECT_EQ(recorder.verdicts(), std::vector<UpdateStateEvents>{UpdateStateEvents::FilesNeedWork});
  ExpectFlags(release, recorder.filesAtVerdict());
}

INSTANTIATE_TEST_SUITE_P(OtherWorker,
                         CheckFilesAloneTest,
                         testing::Values(OtherWorker::kBusy, OtherWorker::kStopped),
                         [](const testing::TestParamInfo<OtherWorker>& info) {
                           return info.param == OtherWorker::kBusy ? "Busy" : "Stopped";
                         });

}  // namespace
}  // namespace updater::tasks
