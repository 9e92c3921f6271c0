#include "updater/tasks/check_files_task.h"

#include <memory>
#include <string>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "updater/tasks/path_exists.h"
#include "updater/tasks/player_permissions.h"

namespace updater::tasks {

namespace fs = boost::filesystem;

CheckFilesTask::CheckFilesTask(UpdaterApi* api, fs::path installFolder)
    : UpdaterApiChild(api), installFolder_(std::move(installFolder)) {}

bool CheckFilesTask::process() {
  states::UpdateState& state = api()->updateState();
  // The list's service fields are shared, not copied: a list may hold hundreds of thousands.
  const std::shared_ptr<const states::PackedFileList> files = state.getFileListSnapshot().files;
  for (size_t i = 0; i < files->size(); ++i) {
    const states::PackedFileEntry record = (*files)[i];
    const std::string filename(record.filename);
    const fs::path path = installFolder_ / fs::path(filename);
    // A directory at the path counts as present.
    const bool exists = PathExists(path);
    const bool needsRemove = record.shouldBeRemoved && exists;
    const bool ok = checkFile(path, std::string(record.md5));
    bool needsDownload = !record.shouldBeRemoved && !ok;
    if (exists && record.mayBeModified)
      needsDownload = false;
    // A player installed without execute permission could never be started, and being current it
    // would never be written again.
    if (exists && !needsDownload && !needsRemove && IsPlayerFile(installFolder_, filename))
      MakePlayerExecutable(path);
    state.setFileFlags(filename, needsDownload, needsRemove);
  }
  state.checkFileFlags();
  return true;
}

}  // namespace updater::tasks
