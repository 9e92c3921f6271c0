#include "updater/tasks/start_check_working_folder_task.h"

#include <memory>

#include <boost/filesystem/operations.hpp>

#include "app/core/folders.h"
#include "platform/roaming_folder.h"
#include "runtime/task_chain.h"
#include "updater/tasks/install_folder_keys.h"
#include "updater/tasks/set_select_working_folder_state_task.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

namespace fs = boost::filesystem;

bool StartCheckWorkingFolderTask::process() {
  // Without a per-user data folder the candidate stays empty and tests as unusable, rather than
  // becoming a folder relative to wherever the program was started.
  const fs::path roaming = GetRoamingFolder();
  const fs::path userFolder = roaming.empty() ? fs::path() : roaming / kProductFolderName;
  boost::system::error_code error;
  if (!userFolder.empty() && !fs::is_directory(userFolder, error)) {
    // The data folder itself may be missing too (an account that never ran a desktop session);
    // the product's folder then takes the user's default permissions, as ever.
    platform::CreateRoamingAppDataFolder(roaming);
    fs::create_directory(userFolder, error);
  }

  UpdaterApi& model = window_->model();
  const fs::path programFolder = GetProgramFolder();
  TaskChain chain;
  chain.append(model.factory().createCheckWorkingFolderTask(kPortableKey, 1, programFolder,
                                                            GetLibFolder(programFolder)));
  chain.append(model.factory().createCheckWorkingFolderTask(
      kUserInstallKey, 0, userFolder, userFolder.empty() ? fs::path() : GetLibFolder(userFolder)));
  chain.append(std::make_shared<SetSelectWorkingFolderStateTask>(window_));
  model.pool().post(chain.head());
  return true;
}

}  // namespace updater::tasks
