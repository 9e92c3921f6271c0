#include "updater/tasks/remove_file_function.h"

#include <boost/filesystem/operations.hpp>

#include "updater/tasks/path_exists.h"

namespace updater::tasks {

namespace fs = boost::filesystem;

bool RemoveFileFunction::removeFile(const fs::path& path) const {
  boost::system::error_code error;
  if (PathExists(path))
    fs::remove(path, error);
  if (!error)
    return true;

  fs::path twin = path;
  twin += kMovedAsideSuffix;
  if (PathExists(twin)) {
    boost::system::error_code ignored;
    fs::remove(twin, ignored);
  }
  // The twin lies in the same folder, so a rename is enough (no copy across volumes).
  error.clear();
  fs::rename(path, twin, error);
  return !error;
}

}  // namespace updater::tasks
