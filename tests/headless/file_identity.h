#ifndef TESTS_HEADLESS_FILE_IDENTITY_H_
#define TESTS_HEADLESS_FILE_IDENTITY_H_

#include <cstdint>
#include <ostream>

#include <boost/filesystem/path.hpp>

// What tells that a file was left alone: which file it is (device and inode on Linux, volume and
// file index on Windows) and when it was last written (in nanoseconds on Linux, in the 100 ns of
// Windows). All zero, with a test failure, when the file cannot be asked.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  uint64_t lastWritten = 0;

  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const boost::filesystem::path& path);

inline std::ostream& operator<<(std::ostream& out, const FileIdentity& identity) {
  return out << identity.volume << ":" << identity.file << " written " << identity.lastWritten;
}

#endif  // TESTS_HEADLESS_FILE_IDENTITY_H_
