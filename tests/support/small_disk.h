#ifndef TESTS_SUPPORT_SMALL_DISK_H_
#define TESTS_SUPPORT_SMALL_DISK_H_

#include <string>

#include <boost/filesystem/path.hpp>

// A tmpfs of a given size mounted on a folder, for the tests of a disk that fills up; unmounted
// with the object. Mounting needs root: check mounted() and skip without it. Linux only.
class SmallDisk {
 public:
  // `size` as tmpfs takes it: "1m", "2560k".
  SmallDisk(const boost::filesystem::path& folder, const char* size);
  ~SmallDisk();

  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  const boost::filesystem::path folder_;
  bool mounted_ = false;
  std::string error_;
};

#endif  // TESTS_SUPPORT_SMALL_DISK_H_
