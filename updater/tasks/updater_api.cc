#include "updater/tasks/updater_api.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/counted_condition_task.h"
#include "updater/tasks/file_update_feeder.h"
#include "updater/tasks/remove_leftover_downloads_task.h"
#include "updater/tasks/workflow_messages.h"

namespace updater {

namespace {
constexpr int kWorkerCount = 2;
constexpr char kPoolName[] = "Updater Thread Pool";
}  // namespace

UpdaterApi::UpdaterApi() : factory_(this), pool_(kWorkerCount, kPoolName) {
  pool_.setTrackTasks(true);
}

UpdaterApi::~UpdaterApi() = default;

void UpdaterApi::startServerSpeedTests() {
  const std::map<std::string, int64_t> servers = updateState_.getServers();
  if (servers.empty())
    return;
  auto join = std::make_shared<CountedConditionTask>(static_cast<int32_t>(servers.size()));
  join->addOnSuccess(factory_.createSelectBestUpdateServer());
  for (const auto& [url, milliseconds] : servers) {
    TaskPtr test = factory_.createCheckServerSpeedTask(url);
    test->addOnBoth(join);
    pool_.post(test);
  }
}

void UpdaterApi::startFileCheck(const boost::filesystem::path& installFolder) {
  TaskPtr check = factory_.createCheckFilesTask(installFolder);
  check->addOnFailure(factory_.createErrorTask(tasks::kUpdateFilesFailedMessage));
  // Once the check knows which files need downloading, what earlier runs left of other downloads
  // goes; the partial files this run continues stay.
  check->addOnSuccess(std::make_shared<tasks::RemoveLeftoverDownloadsTask>(this, installFolder));
  pool_.post(check);
}

void UpdaterApi::startFileUpdates(const boost::filesystem::path& installFolder,
                                  const TaskPtr& followUp) {
  // The caller is mostly a listener of FilesNeedWork, which runs with the update state locked.
  // Going through a long list takes a while, and every finished download needs that lock to be
  // marked done: a worker does it instead, without the lock, while the other worker already runs
  // the first downloads. The list is taken as it stands now.
  auto list = std::make_shared<const states::FileListSnapshot>(updateState_.getFileListSnapshot());
  pool_.post(std::make_shared<FunctionTask>([this, list, installFolder, followUp] {
    queueFileUpdates(list, installFolder, followUp);
    return true;
  }));
}

void UpdaterApi::queueFileUpdates(const std::shared_ptr<const states::FileListSnapshot>& list,
                                  const boost::filesystem::path& installFolder,
                                  const TaskPtr& followUp) {
  const states::PackedFileList& files = *list->files;
  std::vector<states::DownloadMeter::ExpectedFile> expected;
  for (size_t i = 0; i < files.size(); ++i) {
    const states::FileDelta* listed = files[i].delta;
    if (!list->needsDownload(i) || !listed)
      continue;
    if (const std::optional<uint64_t> size = listed->firstWaySize(list->patchFromMd5(i)))
      expected.push_back({std::string(files[i].filename), size});
  }
  downloadMeter_.expect(expected);
  // One error task serves every download: it has no state of its own and runs once for each
  // download that fails and queues it, as a task of its own would. The tasks are made as the
  // workers take them, a few per worker ahead, not one per file up front.
  auto feeder = std::make_shared<tasks::FileUpdateFeeder>(
      this, list, installFolder, factory_.createErrorTask(tasks::kUpdateFilesFailedMessage),
      followUp, kWorkerCount * tasks::FileUpdateFeeder::kTasksPerWorker);
  feeder->feed();
}

}  // namespace updater
