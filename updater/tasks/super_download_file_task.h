#ifndef UPDATER_TASKS_SUPER_DOWNLOAD_FILE_TASK_H_
#define UPDATER_TASKS_SUPER_DOWNLOAD_FILE_TASK_H_

#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "updater/tasks/check_file_function.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/network_base_task.h"
#include "updater/tasks/remove_file_function.h"

namespace updater::tasks {

// Brings one listed file up to date: unless it has become current meanwhile, fetches it into
// memory (10 attempts, each checked against the listed digest), writes it to a new temporary file
// in the install folder and moves that over the target, then marks the file done. Fails, without
// marking, when the file cannot be fetched or written. The listed access mode, an octal text of 1
// to 4 digits such as "0755", gives the written file its permission bits (0777 at most, less the
// umask); an empty one leaves the default 0644 (0755 for the player, "lib/Corvanta.exe"), anything
// else is logged and leaves the default too. A current player that is not executable is made so.
// Runs on a pool worker; abort from any thread.
class SuperDownloadFileTask : public NetworkBaseTask,
                              public CheckFileFunction,
                              public RemoveFileFunction {
 public:
  SuperDownloadFileTask(UpdaterApi* api,
                        std::string url,
                        boost::filesystem::path installFolder,
                        std::string filename,
                        std::string md5,
                        bool mayBeModified,
                        std::string accessMode);

  bool process() override;

  bool downloadFile(const std::string& url, std::vector<uint8_t>& bytes, const std::string& md5);
  // True when `digest`, taken over a downloaded body, is the listed digest text `md5`.
  static bool checkMd5(const Md5Digest& digest, const std::string& md5);

 private:
  // Moves the written temporary file over the target (copying across file systems); removes the
  // temporary file and logs an error when the target cannot be replaced.
  bool moveIntoPlace(const boost::filesystem::path& temp, const boost::filesystem::path& target);

  const std::string url_;
  const boost::filesystem::path installFolder_;
  const std::string filename_;
  const std::string md5_;
  const bool mayBeModified_;
  const std::string accessMode_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_SUPER_DOWNLOAD_FILE_TASK_H_
