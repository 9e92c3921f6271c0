#include "updater/tasks/task_factory.h"

#include <memory>

#include "updater/tasks/check_files_task.h"
#include "updater/tasks/check_server_speed_task.h"
#include "updater/tasks/check_version_get_update_list_task.h"
#include "updater/tasks/check_working_folder_task.h"
#include "updater/tasks/error_task.h"
#include "updater/tasks/remove_file_task.h"
#include "updater/tasks/select_best_update_server.h"
#include "updater/tasks/super_download_file_task.h"
#include "updater/tasks/update_servers_test_task.h"

namespace updater {

using namespace tasks;

TaskPtr TaskFactory::createCheckFilesTask(const boost::filesystem::path& installFolder) const {
  return std::make_shared<CheckFilesTask>(api_, installFolder);
}

// One task times one server. startServerSpeedTests joins them through a counter set to the number
// of servers, on success and failure alike, so with 3 servers the third to finish releases the
// selection.
TaskPtr TaskFactory::createCheckServerSpeedTask(const std::string& url) const {
  return std::make_shared<CheckServerSpeedTask>(api_, url);
}

TaskPtr TaskFactory::createCheckVersionGetUpdateListTask(const std::string& product,
                                                         const std::string& branch) const {
  return std::make_shared<CheckVersionGetUpdateListTask>(api_, product, branch);
}

TaskPtr TaskFactory::createCheckWorkingFolderTask(const std::string& key,
                                                  int32_t priority,
                                                  const boost::filesystem::path& folder,
                                                  const boost::filesystem::path& libFolder) const {
  return std::make_shared<CheckWorkingFolderTask>(api_, key, priority, folder, libFolder);
}

TaskPtr TaskFactory::createErrorTask(const std::string& message) const {
  return std::make_shared<ErrorTask>(api_, message);
}

TaskPtr TaskFactory::createRemoveFileTask(const boost::filesystem::path& installFolder,
                                          const std::string& filename) const {
  return std::make_shared<RemoveFileTask>(api_, installFolder, filename);
}

// Takes no server: the choice rests on what the speed tests left in the model, so this must run
// after them, as the follow-up of their join.
TaskPtr TaskFactory::createSelectBestUpdateServer() const {
  return std::make_shared<SelectBestUpdateServer>(api_);
}

TaskPtr TaskFactory::createSuperDownloadFileTask(
    const std::string& url,
    const boost::filesystem::path& installFolder,
    const std::string& filename,
    const std::string& md5,
    bool mayBeModified,
    const std::string& accessMode,
    const states::FileDelta& delta,
    const std::optional<std::string>& patchFromMd5) const {
  return std::make_shared<SuperDownloadFileTask>(api_, url, installFolder, filename, md5,
                                                 mayBeModified, accessMode, delta, patchFromMd5);
}

TaskPtr TaskFactory::createUpdateServersTestTask() const {
  return std::make_shared<UpdateServersTestTask>(api_);
}

}  // namespace updater
