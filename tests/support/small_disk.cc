/*
 * Mounts a tmpfs in the constructor and detaches it in the destructor if that worked; otherwise
 * the system's reason is kept as text.
 */
#include "tests/support/small_disk.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include <boost/filesystem/operations.hpp>

SmallDisk::SmallDisk(const boost::filesystem::path& folder, const char* size) : folder_(folder) {
  boost::filesystem::create_directories(folder);
  const std::string options = std::string("size=") + size;
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
    mounted_ = true;
  else
    error_ = std::strerror(errno);
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH unmounts even while files there are open.
  if (mounted_)
    ::umount2(folder_.c_str(), MNT_DETACH);
}
