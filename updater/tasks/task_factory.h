#ifndef UPDATER_TASKS_TASK_FACTORY_H_
#define UPDATER_TASKS_TASK_FACTORY_H_

#include <cstdint>
#include <optional>
#include <string>

#include <boost/filesystem/path.hpp>

#include "runtime/task_base.h"
#include "updater/state/update_file_record.h"

namespace updater {

// Declared only, since updater_api.h includes this header to hold a factory by value; including it
// back would make a circle.
class UpdaterApi;

// Makes the workflow tasks that work on one model. Keeps only the pointer; any thread.
class TaskFactory {
 public:
  // Must do no more than store the pointer: UpdaterApi passes `this` while it is still being
  // constructed.
  explicit TaskFactory(UpdaterApi* api) : api_(api) {}

  TaskPtr createCheckFilesTask(const boost::filesystem::path& installFolder) const;
  TaskPtr createCheckServerSpeedTask(const std::string& url) const;
  TaskPtr createCheckVersionGetUpdateListTask(const std::string& product,
                                              const std::string& branch) const;
  TaskPtr createCheckWorkingFolderTask(const std::string& key,
                                       int32_t priority,
                                       const boost::filesystem::path& folder,
                                       const boost::filesystem::path& libFolder) const;
  TaskPtr createErrorTask(const std::string& message) const;
  TaskPtr createRemoveFileTask(const boost::filesystem::path& installFolder,
                               const std::string& filename) const;
  TaskPtr createSelectBestUpdateServer() const;
  TaskPtr createSuperDownloadFileTask(
      const std::string& url,
      const boost::filesystem::path& installFolder,
      const std::string& filename,
      const std::string& md5,
      bool mayBeModified,
      const std::string& accessMode,
      const states::FileDelta& delta = {},
      const std::optional<std::string>& patchFromMd5 = std::nullopt) const;
  TaskPtr createUpdateServersTestTask() const;

 private:
  // Not owned. The model's own factory is a member of it, so there the pointer cannot outlast its
  // target.
  UpdaterApi* api_;
};

}  // namespace updater

#endif  // UPDATER_TASKS_TASK_FACTORY_H_
