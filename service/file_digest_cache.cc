/*
 * Answers with a file's MD5, reading the file only when its size, modification time or inode
 * differs from what was stored with the digest. Both public look-ups end in lookUpOrCompute, one
 * with the path it was given, the other with the path read from /proc for a descriptor. They share
 * entries only when those two paths are the same text.
 */
#include "service/file_digest_cache.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "service/md5_digest.h"

namespace {

int64_t ModifiedNs(const struct stat& st) {
  // Widened before multiplying so the product is 64-bit: 2 s and 5 ns give 2000000005.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool SameVersion(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && ModifiedNs(a) == ModifiedNs(b) && a.st_ino == b.st_ino;
}

}  // namespace

bool FileDigestCache::digest(const std::string& path, std::string* md5) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; lookUpOrCompute then refuses
  // whatever is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  const bool known = lookUpOrCompute(path, fd, md5);
  ::close(fd);
  return known;
}

bool FileDigestCache::digestOfOpenFile(int fd, std::string* md5) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink adds no terminator, so `length` bounds the text. A completely filled buffer may hold
  // a cut-off path and is not used as a key.
  const ssize_t length = ::readlink(link.c_str(), target, sizeof(target));
  struct stat st {};
  // A deleted file's link names no path that a listing could have used ("... (deleted)"), and
  // keeping it would only leave an entry behind.
  const bool keyed = length > 0 && static_cast<size_t>(length) < sizeof(target) &&
                     target[0] == '/' && ::fstat(fd, &st) == 0 && st.st_nlink > 0;
  // This runs before the look-up, so the offset moves even when the digest is already known.
  if (::lseek(fd, 0, SEEK_SET) != 0)
    return false;
  return lookUpOrCompute(keyed ? std::string(target, static_cast<size_t>(length)) : std::string(),
                         fd, md5);
}

bool FileDigestCache::lookUpOrCompute(const std::string& key, int fd, std::string* md5) {
  struct stat before {};
  if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode))
    return false;
  if (!key.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(key);
    if (found != entries_.end() && found->second.size == static_cast<uint64_t>(before.st_size) &&
        found->second.modified_ns == ModifiedNs(before) &&
        found->second.inode == static_cast<uint64_t>(before.st_ino)) {
      *md5 = found->second.md5;
      return true;
    }
  }
  std::string computed;
  // Hashing runs without the lock, so a slow read does not hold up other files.
  const bool read = Md5HexOfFile(fd, &computed);
  struct stat after {};
  const bool unchanged = ::fstat(fd, &after) == 0 && SameVersion(before, after);
  if (!read)
    return false;
  *md5 = computed;
  if (key.empty())
    return true;
  // A file written while it was read gives a digest of no version in particular: answer with it
  // but compute it again next time.
  std::lock_guard<std::mutex> lock(mutex_);
  if (unchanged) {
    entries_[key] = Entry{static_cast<uint64_t>(before.st_size), ModifiedNs(before),
                          static_cast<uint64_t>(before.st_ino), computed};
  } else {
    // Any older entry goes too, so no digest stays under this path until a read finds the file
    // steady.
    entries_.erase(key);
  }
  return true;
}

void FileDigestCache::retainOnly(const std::string& prefix,
                                 const std::function<bool(const std::string&)>& keep) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The map is sorted, so keys sharing the prefix stand together and the first other key ends the
  // walk. `keep` runs under the lock and must not call back into this cache.
  for (auto it = entries_.lower_bound(prefix); it != entries_.end();) {
    if (it->first.compare(0, prefix.size(), prefix) != 0)
      break;
    if (!keep(it->first))
      it = entries_.erase(it);
    else
      ++it;
  }
}

size_t FileDigestCache::sizeForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}
