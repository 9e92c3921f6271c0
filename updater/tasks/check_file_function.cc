#include "updater/tasks/check_file_function.h"

#include <boost/filesystem/operations.hpp>

#include "updater/tasks/md5.h"

namespace updater::tasks {

bool CheckFileFunction::checkFile(const boost::filesystem::path& path,
                                  const std::string& md5) const {
  boost::system::error_code error;
  const boost::filesystem::file_status status = boost::filesystem::status(path, error);
  if (error || status.type() == boost::filesystem::file_not_found ||
      status.type() == boost::filesystem::status_error) {
    return false;
  }
  return digestToHex(md5File(path)) == md5;
}

}  // namespace updater::tasks
