/*
 * Takes presence and digest from one md5PresentFile call, and compares the digest text with the
 * listed one only for an existing file.
 */
#include "updater/tasks/check_file_function.h"

#include <boost/filesystem/operations.hpp>

#include "updater/tasks/md5.h"

namespace updater::tasks {

bool CheckFileFunction::checkFile(const boost::filesystem::path& path,
                                  const std::string& md5) const {
  const PresentFile present = md5PresentFile(path);
  return present.exists && digestToHex(present.digest) == md5;
}

}  // namespace updater::tasks
