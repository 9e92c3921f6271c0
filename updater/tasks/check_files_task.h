#ifndef UPDATER_TASKS_CHECK_FILES_TASK_H_
#define UPDATER_TASKS_CHECK_FILES_TASK_H_

#include <memory>
#include <string_view>

#include <boost/filesystem/path.hpp>

#include "runtime/task_base.h"
#include "updater/tasks/check_file_function.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {

// Compares every listed file with the install folder and sets its download and removal flags,
// then emits FilesNeedWork or AllDone; a player that is kept but not executable is made so. Always
// succeeds. Runs on a pool worker, which hashes files itself and hands the same queue of files to
// a helper task on the model's pool: two files are read at a time when the other worker is free.
// The helper only hashes; the flags are set by this task alone, in list order, and
// checkFileFlags follows once every file has been looked at. The task never waits for a helper
// that has not started (it takes the files left over itself), so a busy or stopped pool only
// makes it slower. A file that needs downloading and that a listed patch applies to gets its
// installed MD5 noted with its flags (UpdateState::setFileFlags), for its download.
class CheckFilesTask : public TaskBase, public UpdaterApiChild, public CheckFileFunction {
 public:
  CheckFilesTask(UpdaterApi* api, boost::filesystem::path installFolder);

  bool process() override;

  // What was found at one listed path.
  struct FileVerdict {
    bool exists = false;
    bool matches = false;
    // The file's MD5 (16 zero bytes for what is no readable regular file).
    Md5Digest digest{};
  };

 protected:
  // Looks at the file at `path` once (one status, one open) and compares its digest text with
  // `md5`. Called on this task's worker and on the helper's at the same time. The digest goes on
  // to the file's download, which thus need not read the file again to choose its patch.
  virtual FileVerdict verifyFile(const boost::filesystem::path& path, std::string_view md5) const;

 private:
  struct SharedWork;
  // Takes files from `work` and hashes them until none is left.
  void hashClaimedFiles(SharedWork& work) const;

  const boost::filesystem::path installFolder_;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_CHECK_FILES_TASK_H_
