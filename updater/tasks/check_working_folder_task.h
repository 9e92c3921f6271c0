#ifndef UPDATER_TASKS_CHECK_WORKING_FOLDER_TASK_H_
#define UPDATER_TASKS_CHECK_WORKING_FOLDER_TASK_H_

#include <cstdint>
#include <string>

#include <boost/filesystem/path.hpp>

#include "runtime/task_base.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

// The file the folder test writes, and removes again: "test_file-", a mark of the test's own, and
// ".txt". Two launchers started at once test the same folders, and with one name for all, one
// would take the other's file away in the middle of its test.
inline constexpr char kTestFilePrefix[] = "test_file-";
inline constexpr char kTestFileSuffix[] = ".txt";
inline constexpr char kTestFileContent[] = "Hello from Tarn!\n";

// Whether a file can be written in `folder` and a file read from it. Leaves no test file of its own
// behind and never touches another's, so tests of one folder may run at once. Any thread.
struct FolderAccess {
  bool writable = false;
  bool readable = false;
};
FolderAccess TestFolderAccess(const boost::filesystem::path& folder);

// Tests one candidate install folder (write, read, an existing "lib" subfolder) and records the
// result under its key. Always succeeds, so the chain of candidates goes on. Runs on a pool worker.
class CheckWorkingFolderTask : public TaskBase, public UpdaterApiChild {
 public:
  CheckWorkingFolderTask(UpdaterApi* api,
                         std::string key,
                         int32_t priority,
                         boost::filesystem::path folder,
                         boost::filesystem::path libFolder);

  bool process() override;

 private:
  const std::string key_;
  const int32_t priority_;
  const boost::filesystem::path folder_;
  const boost::filesystem::path libFolder_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_CHECK_WORKING_FOLDER_TASK_H_
