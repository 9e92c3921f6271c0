/*
 * Tests for existence first, so a missing file gives false without md5File being called, then
 * compares the digest as hexadecimal text.
 */
#include "updater/tasks/check_file_function.h"

#include <boost/filesystem/operations.hpp>

#include "updater/tasks/md5.h"
#include "updater/tasks/path_exists.h"

namespace updater::tasks {

bool CheckFileFunction::checkFile(const boost::filesystem::path& path,
                                  const std::string& md5) const {
  if (!PathExists(path))
    return false;
  return digestToHex(md5File(path)) == md5;
}

}  // namespace updater::tasks
