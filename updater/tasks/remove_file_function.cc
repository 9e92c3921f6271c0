#include "updater/tasks/remove_file_function.h"

#include <boost/filesystem/operations.hpp>

namespace updater::tasks {

namespace fs = boost::filesystem;

namespace {

bool Exists(const fs::path& path) {
  boost::system::error_code error;
  const fs::file_status status = fs::status(path, error);
  return !error && status.type() != fs::file_not_found && status.type() != fs::status_error;
}

}  // namespace

bool RemoveFileFunction::removeFile(const fs::path& path) const {
  boost::system::error_code error;
  if (Exists(path))
    fs::remove(path, error);
  if (!error)
    return true;

  fs::path twin = path;
  twin += ".remove";
  if (Exists(twin)) {
    boost::system::error_code ignored;
    fs::remove(twin, ignored);
  }
  // The twin lies in the same folder, so a rename is enough (no copy across volumes).
  error.clear();
  fs::rename(path, twin, error);
  return !error;
}

}  // namespace updater::tasks
