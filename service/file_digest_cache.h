#ifndef SERVICE_FILE_DIGEST_CACHE_H_
#define SERVICE_FILE_DIGEST_CACHE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

// Keeps the MD5 of each file it was asked about, keyed by path, and reuses it while the file's
// size and modification time stay the same. Any thread; two threads asking for the same new file
// may both compute it.
class FileDigestCache {
 public:
  // The digest of the regular file at `path`. False when it cannot be opened or read.
  bool digest(const std::string& path, std::string* md5);

  // The digest of the regular file open as `fd`, found under the real path the kernel gives for
  // it (the key listings use), so a file that was listed and has not changed since is not read
  // again. A file not known yet is read once from its start (the descriptor's offset moves) and
  // kept, unless it has been deleted. False when it cannot be read.
  bool digestOfOpenFile(int fd, std::string* md5);

  // Forgets every entry whose path starts with `prefix` and that `keep` does not want kept.
  void retainOnly(const std::string& prefix, const std::function<bool(const std::string&)>& keep);

  size_t sizeForTesting();

 private:
  // Looks `key` up for the file open as `fd`, else reads the file and keeps the result under
  // `key` (an empty key keeps nothing).
  bool lookUpOrCompute(const std::string& key, int fd, std::string* md5);

  struct Entry {
    uint64_t size = 0;
    int64_t modified_ns = 0;
    uint64_t inode = 0;
    std::string md5;
  };

  // The service's only shared lock; held for map look-ups and updates, never while hashing.
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

#endif  // SERVICE_FILE_DIGEST_CACHE_H_
