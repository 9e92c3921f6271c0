#ifndef UPDATER_TASKS_CHECK_FILE_FUNCTION_H_
#define UPDATER_TASKS_CHECK_FILE_FUNCTION_H_

#include <string>

#include <boost/filesystem/path.hpp>

namespace updater::tasks {

// Compares a file on disk with a listed digest; mixed into the verification and download tasks.
// No state; any thread.
class CheckFileFunction {
 public:
  // True when the file exists and its digest text equals `md5` exactly (case-sensitive).
  bool checkFile(const boost::filesystem::path& path, const std::string& md5) const;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_CHECK_FILE_FUNCTION_H_
