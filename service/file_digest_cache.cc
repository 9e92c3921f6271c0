#include "service/file_digest_cache.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "service/md5_digest.h"

namespace {

int64_t ModifiedNs(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool SameVersion(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && ModifiedNs(a) == ModifiedNs(b) && a.st_ino == b.st_ino;
}

}  // namespace

bool FileDigestCache::digest(const std::string& path, std::string* md5) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  struct stat before {};
  if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) {
    ::close(fd);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(path);
    if (found != entries_.end() && found->second.size == static_cast<uint64_t>(before.st_size) &&
        found->second.modified_ns == ModifiedNs(before) &&
        found->second.inode == static_cast<uint64_t>(before.st_ino)) {
      *md5 = found->second.md5;
      ::close(fd);
      return true;
    }
  }
  std::string computed;
  const bool read = Md5HexOfFile(fd, &computed);
  struct stat after {};
  const bool unchanged = ::fstat(fd, &after) == 0 && SameVersion(before, after);
  ::close(fd);
  if (!read)
    return false;
  *md5 = computed;
  // A file written while it was read gives a digest of no version in particular: answer with it
  // but compute it again next time.
  std::lock_guard<std::mutex> lock(mutex_);
  if (unchanged) {
    entries_[path] = Entry{static_cast<uint64_t>(before.st_size), ModifiedNs(before),
                           static_cast<uint64_t>(before.st_ino), computed};
  } else {
    entries_.erase(path);
  }
  return true;
}

void FileDigestCache::retainOnly(const std::string& prefix, const std::set<std::string>& keep) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = entries_.lower_bound(prefix); it != entries_.end();) {
    if (it->first.compare(0, prefix.size(), prefix) != 0)
      break;
    if (keep.count(it->first) == 0)
      it = entries_.erase(it);
    else
      ++it;
  }
}

size_t FileDigestCache::sizeForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}
