#ifndef UPDATER_TASKS_REMOVE_FILE_FUNCTION_H_
#define UPDATER_TASKS_REMOVE_FILE_FUNCTION_H_

#include <boost/filesystem/path.hpp>

namespace updater::tasks {

// What a path moved aside is named with: its own name plus this; the start-up clean-up
// (RemoveOldFilesTask) deletes what carries it.
inline constexpr char kMovedAsideSuffix[] = ".remove";

// Gets a path out of the way: deletes it, or, when that fails, moves it aside to the same name
// plus ".remove" (replacing an older one), for the start-up clean-up to delete later. No state;
// any thread, but two threads must not work on the same path at once.
class RemoveFileFunction {
 public:
  // True when the path is gone, was never there, or has been moved aside.
  bool removeFile(const boost::filesystem::path& path) const;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_REMOVE_FILE_FUNCTION_H_
