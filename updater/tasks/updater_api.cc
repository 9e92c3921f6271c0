#include "updater/tasks/updater_api.h"

#include <memory>

#include "runtime/counted_condition_task.h"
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
  pool_.post(check);
}

void UpdaterApi::startFileUpdates(const boost::filesystem::path& installFolder,
                                  const TaskPtr& followUp) {
  const states::UpdateList list = updateState_.getUpdateList();
  for (const states::UpdateFileRecord& record : list.files) {
    if (record.needsDownload) {
      TaskPtr download =
          factory_.createSuperDownloadFileTask(record.url, installFolder, record.filename,
                                               record.md5, record.mayBeModified, record.accessMode);
      download->addOnFailure(factory_.createErrorTask(tasks::kUpdateFilesFailedMessage));
      download->addOnFailure(followUp);
      pool_.post(download);
    }
    if (record.needsRemove)
      pool_.post(factory_.createRemoveFileTask(installFolder, record.filename));
  }
}

}  // namespace updater
