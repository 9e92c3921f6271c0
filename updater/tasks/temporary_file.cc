#include "updater/tasks/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>

#include "diagnostics/log_record.h"
#include "platform/file_lock.h"
#include "platform/write_all.h"

namespace updater::tasks {

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr size_t kAlphabetSize = sizeof(kAlphabet) - 1;
constexpr size_t kMarkLength = sizeof(kTemporaryNameMark) - 1;
// Names already taken are skipped; this many in a row means something else is wrong.
constexpr int kMaxNameDraws = 100;

}  // namespace

std::string NextTemporaryName() {
  static std::mutex mutex;
  // Seeded with the time of the first draw; draws are values from 0 to 32767.
  static std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
      std::chrono::system_clock::now().time_since_epoch().count()));
  std::string name(kTemporaryNameMark);
  std::lock_guard<std::mutex> lock(mutex);
  for (size_t i = 0; i < kTemporaryNameRandomLength; ++i)
    name += kAlphabet[(generator() % 32768) % kAlphabetSize];
  return name;
}

bool IsTemporaryFileName(const std::string& name) {
  return name.size() == kMarkLength + kTemporaryNameRandomLength &&
         name.compare(0, kMarkLength, kTemporaryNameMark) == 0 &&
         std::all_of(name.begin() + kMarkLength, name.end(),
                     [](char c) { return std::memchr(kAlphabet, c, kAlphabetSize) != nullptr; });
}

TemporaryFile::TemporaryFile(const boost::filesystem::path& folder,
                             unsigned permissions,
                             const std::function<std::string()>& nextName) {
  // Setuid, setgid and sticky bits are never given to a written file.
  const mode_t mode = static_cast<mode_t>(permissions & 0777);
  for (int draw = 0; draw < kMaxNameDraws; ++draw) {
    const boost::filesystem::path path = folder / (nextName ? nextName() : NextTemporaryName());
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ >= 0) {
      // Locked for its whole life, so that another run's start-up sweep leaves it alone. A sweep
      // that came between the creation and the lock has removed it: another name is drawn.
      if (!platform::LockNewFile(fd_) || !platform::IsStillLinked(fd_)) {
        ::close(fd_);
        fd_ = -1;
        continue;
      }
      path_ = path;
      buffer_ = std::make_unique_for_overwrite<char[]>(kTemporaryFileBufferSize);
      return;
    }
    if (errno != EEXIST) {
      LOG_WARNING("TemporaryFile::TemporaryFile") << "Failed to open file " << path.string();
      return;
    }
  }
  LOG_WARNING("TemporaryFile::TemporaryFile") << "No free temporary name in " << folder.string();
}

TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0)
    ::close(fd_);
  if (!path_.empty())
    ::unlink(path_.c_str());
}

bool TemporaryFile::write(const void* data, size_t size) {
  if (fd_ < 0 || failed_)
    return false;
  const char* next = static_cast<const char*>(data);
  if (buffered_ + size > kTemporaryFileBufferSize && !flush())
    return false;
  if (size >= kTemporaryFileBufferSize) {
    if (!platform::WriteAll(fd_, next, size)) {
      fail("TemporaryFile::write");
      return false;
    }
    return true;
  }
  std::memcpy(buffer_.get() + buffered_, next, size);
  buffered_ += size;
  return true;
}

bool TemporaryFile::close() {
  if (fd_ < 0)
    return false;
  const bool flushed = !failed_ && flush();
  const int fd = fd_;
  fd_ = -1;
  buffer_.reset();
  // A network file system may report a failed write only here.
  if (::close(fd) != 0 && flushed) {
    fail("TemporaryFile::close");
    return false;
  }
  return flushed;
}

bool TemporaryFile::flush() {
  if (buffered_ == 0)
    return true;
  const size_t size = buffered_;
  buffered_ = 0;
  if (!platform::WriteAll(fd_, buffer_.get(), size)) {
    fail("TemporaryFile::write");
    return false;
  }
  return true;
}

void TemporaryFile::fail(const char* function) {
  const int error = errno;
  failed_ = true;
  LOG_WARNING(function) << "Failed to write file " << path_.string() << ": "
                        << std::strerror(error);
}

}  // namespace updater::tasks
