#ifndef UPDATER_TASKS_PATH_EXISTS_H_
#define UPDATER_TASKS_PATH_EXISTS_H_

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

namespace updater::tasks {

// True when something is at `path` (a file, a folder, anything; links followed); false when
// nothing is or its status cannot be read. Any thread.
inline bool PathExists(const boost::filesystem::path& path) {
  boost::system::error_code error;
  const boost::filesystem::file_status status = boost::filesystem::status(path, error);
  return !error && status.type() != boost::filesystem::file_not_found &&
         status.type() != boost::filesystem::status_error;
}

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_PATH_EXISTS_H_
