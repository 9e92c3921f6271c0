/*
 * Reads a file's identity through stat, which follows symbolic links, so a link yields its
 * target's identity.
 */
#include "tests/headless/file_identity.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

FileIdentity IdentityOf(const boost::filesystem::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    ADD_FAILURE() << "cannot stat " << path;
    return {};
  }
  FileIdentity identity;
  identity.volume = static_cast<uint64_t>(info.st_dev);
  identity.file = static_cast<uint64_t>(info.st_ino);
  // Joins both parts into one count: 2 s and 5 ns give 2000000005.
  identity.lastWritten = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                         static_cast<uint64_t>(info.st_mtim.tv_nsec);
  return identity;
}
