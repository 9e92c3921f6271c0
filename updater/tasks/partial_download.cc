#include "updater/tasks/partial_download.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "diagnostics/log_record.h"
#include "platform/file_lock.h"
#include "platform/path_text.h"
#include "platform/write_all.h"

namespace updater::tasks {

namespace fs = boost::filesystem;

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr size_t kAlphabetSize = sizeof(kAlphabet) - 1;
constexpr size_t kMarkLength = sizeof(kDownloadNameMark) - 1;
constexpr size_t kDigestLength = 32;
constexpr size_t kObjectDigestLength = 64;
constexpr size_t kNameDigestLength = 16;
constexpr size_t kEarlierRandomLength = 10;
constexpr size_t kReadBackBufferSize = 1 << 20;

// The caller must make sure that from + count lies within the text. strchr also finds the
// terminator of `allowed`, so a zero byte in the text has to be ruled out first.
bool AllOf(const std::string& text, size_t from, size_t count, const char* allowed) {
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(from + count),
                     [allowed](char c) { return c != '\0' && std::strchr(allowed, c) != nullptr; });
}

}  // namespace

// Files with equal content but different names get different partial files through the second
// digest. IsDownloadFileName recognises the result only if md5 is 32 lower-case hexadecimal
// digits.
std::string PartialFileName(const std::string& md5, const std::string& filename) {
  return kDownloadNameMark + md5 + "-" +
         digestToHex(md5String(filename)).substr(0, kNameDigestLength);
}

std::string ObjectPartialFileName(const std::string& sha256, const std::string& filename) {
  return PartialFileName(sha256, filename);
}

bool IsDownloadFileName(const std::string& name) {
  if (name.compare(0, kMarkLength, kDownloadNameMark) != 0)
    return false;
  if (name.size() == kMarkLength + kEarlierRandomLength)
    return AllOf(name, kMarkLength, kEarlierRandomLength, kAlphabet);
  constexpr char kHex[] = "0123456789abcdef";
  for (const size_t digest : {kDigestLength, kObjectDigestLength}) {
    if (name.size() == kMarkLength + digest + 1 + kNameDigestLength &&
        AllOf(name, kMarkLength, digest, kHex) && name[kMarkLength + digest] == '-' &&
        AllOf(name, kMarkLength + digest + 1, kNameDigestLength, kHex)) {
      return true;
    }
  }
  return false;
}

namespace {

// How often a name in the way is taken back before a fresh name is drawn: something that puts a
// link or a pipe there again as soon as it has gone does not hold the download up.
constexpr int kNameTries = 3;
// Fresh names drawn before the folder counts as one where no file can be made.
constexpr int kFreshNameDraws = 8;

enum class Opening {
  kOpen,
  kInUse,      // another run holds the file
  kNotUsable,  // the name holds something else: a link, a folder, a pipe, a file of two names
  kVanished,   // the file was removed between its opening and the lock
  kNoFile,     // nothing is there and nothing can be made there
};

// Opens, or makes, the file at `path` for a download: only a regular file with this one name,
// never through a link, without waiting on a pipe, and locked against other runs.
Opening TryOpen(const fs::path& path,
                const platform::FileOpenOptions& options,
                platform::File* opened,
                std::string* why) {
  platform::FileOpenError error;
  platform::File file = platform::OpenFile(path, options, &error);
  if (!file.isOpen()) {
    *why = error.text;
    if (error.inUse)
      return Opening::kInUse;
    // A link, a folder or a socket under the name cannot be opened as a file; an empty name that
    // cannot be made means the folder takes no file.
    boost::system::error_code status_error;
    const fs::file_status status = fs::symlink_status(path, status_error);
    return status.type() == fs::file_not_found || status.type() == fs::status_error
               ? Opening::kNoFile
               : Opening::kNotUsable;
  }
  platform::FileInfo info;
  if (!file.info(&info)) {
    *why = platform::LastFileErrorText();
    return Opening::kNotUsable;
  }
  // A pipe or a device is no file to keep; a file with a second name elsewhere would take the
  // download into that other file, and become it once in place.
  if (!info.regular || info.links != 1) {
    *why = info.regular ? "a file with more than one name" : "not a regular file";
    return Opening::kNotUsable;
  }
  if (!platform::LockNewFile(file))
    return Opening::kInUse;
  // A sweep of another run may remove a new file between its making and the lock.
  if (!platform::IsStillLinked(file)) {
    *why = "removed meanwhile";
    return Opening::kVanished;
  }
  *opened = std::move(file);
  return Opening::kOpen;
}

}  // namespace

std::string FreshFileName() {
  // Drawn from the process's generator, seeded at start, under a lock so that the two workers
  // never draw at once.
  static std::mutex lock;
  std::string name = kDownloadNameMark;
  const std::lock_guard<std::mutex> hold(lock);
  for (size_t i = 0; i < kEarlierRandomLength; ++i)
    name += kAlphabet[static_cast<unsigned>(std::rand()) % kAlphabetSize];
  return name;
}

PartialDownload::PartialDownload(const boost::filesystem::path& folder,
                                 const std::string& name,
                                 unsigned permissions) {
  platform::FileOpenOptions options;
  options.access = platform::FileAccess::kReadWrite;
  options.creation = platform::FileCreation::kOpenOrCreate;
  options.refuseLinks = true;
  options.nonBlocking = true;
  // Setuid, setgid and sticky bits are never given to a written file.
  options.permissions = permissions & 0777;
  options.movable = true;
  fs::path path = folder / name;
  std::string why;
  Opening opening = TryOpen(path, options, &file_, &why);
  for (int tries = 1; tries < kNameTries && opening != Opening::kOpen; ++tries) {
    if (opening == Opening::kNotUsable) {
      // Whatever holds the name goes, never followed: a link itself, a pipe, a second name of a
      // file elsewhere, a folder only when it is empty.
      boost::system::error_code error;
      fs::remove(path, error);
      LOG_INFO("PartialDownload::PartialDownload")
          << "cannot continue " << platform::PathText(path) << " (" << why << "); "
          << (error ? "it cannot be removed: " + error.message() : std::string("removed"));
      if (error)
        break;
    } else if (opening != Opening::kVanished) {
      break;
    }
    opening = TryOpen(path, options, &file_, &why);
  }
  // Still in the way (a folder with something in it): this download goes to a fresh file of its
  // own, which no later attempt or run continues.
  options.creation = platform::FileCreation::kCreateNew;
  for (int draws = 0;
       draws < kFreshNameDraws && (opening == Opening::kNotUsable || opening == Opening::kVanished);
       ++draws) {
    path = folder / FreshFileName();
    fresh_ = true;
    // A name that is taken, or a file swept before it was locked, is drawn again.
    opening = TryOpen(path, options, &file_, &why);
  }
  switch (opening) {
    case Opening::kOpen:
      break;
    case Opening::kInUse:
      LOG_WARNING("PartialDownload::PartialDownload")
          << "Another run writes " << platform::PathText(path);
      return;
    case Opening::kNotUsable:
    case Opening::kVanished:
    case Opening::kNoFile:
      LOG_WARNING("PartialDownload::PartialDownload")
          << "Failed to open file " << platform::PathText(path) << ": " << why;
      return;
  }
  path_ = path;

  // What an earlier attempt or run left is read back once, for the digest to go on from.
  const std::unique_ptr<char[]> chunk = std::make_unique_for_overwrite<char[]>(kReadBackBufferSize);
  for (;;) {
    const int64_t got = file_.read(chunk.get(), kReadBackBufferSize);
    if (got < 0) {
      // Unreadable as it stands: it is started again.
      fail("PartialDownload::PartialDownload");
      restart();
      break;
    }
    if (got == 0)
      break;
    hasher_.update(chunk.get(), static_cast<size_t>(got));
    size_ += static_cast<uint64_t>(got);
    empty_ = false;
  }
  buffer_ = std::make_unique_for_overwrite<char[]>(kPartialDownloadBufferSize);
}

PartialDownload::~PartialDownload() {
  if (!file_.isOpen())
    return;
  flush();
  file_.close();
  // Nothing worth continuing: empty, a write failed part-way and the content is not known, or a
  // fresh name that nothing continues.
  if (size_ == 0 || failed_ || fresh_) {
    boost::system::error_code ignored;
    boost::filesystem::remove(path_, ignored);
  }
}

bool PartialDownload::write(const void* data, size_t size) {
  if (!file_.isOpen() || failed_)
    return false;
  const char* next = static_cast<const char*>(data);
  empty_ = empty_ && size == 0;
  hasher_.update(next, size);
  size_ += size;
  if (buffered_ + size > kPartialDownloadBufferSize && !flush())
    return false;
  if (size >= kPartialDownloadBufferSize) {
    if (!file_.writeAll(next, size)) {
      fail("PartialDownload::write");
      return false;
    }
    return true;
  }
  std::memcpy(buffer_.get() + buffered_, next, size);
  buffered_ += size;
  return true;
}

bool PartialDownload::flush() {
  if (!file_.isOpen() || failed_)
    return false;
  if (buffered_ == 0)
    return true;
  const size_t size = buffered_;
  // Emptied before the write, so that bytes of which a part may have reached the file are not
  // written a second time.
  buffered_ = 0;
  if (!file_.writeAll(buffer_.get(), size)) {
    fail("PartialDownload::write");
    return false;
  }
  return true;
}

bool PartialDownload::restart() {
  if (!file_.isOpen())
    return false;
  buffered_ = 0;
  size_ = 0;
  hasher_.reset();
  // A file nothing was written into needs no truncation: on some file systems (ext4) a file
  // truncated to nothing has its data written out at its close, which for a fresh download of a
  // small file costs more than the download.
  if (empty_ && !failed_)
    return true;
  failed_ = false;
  if (!file_.truncateToStart()) {
    fail("PartialDownload::restart");
    return false;
  }
  empty_ = true;
  return true;
}

bool PartialDownload::fillInPlace(uint64_t size,
                                  const std::function<bool(uint8_t* data, size_t size)>& fill) {
  if (!restart())
    return false;
  platform::FileMapping mapping;
  std::string error;
  empty_ = false;
  if (!platform::SetFileSize(file_, size)) {
    fail("PartialDownload::fillInPlace");
    restart();
    return false;
  }
  if (!mapping.map(file_, size, true, &error)) {
    LOG_WARNING("PartialDownload::fillInPlace")
        << "Failed to map file " << path_.string() << ": " << error;
    restart();
    return false;
  }
  if (!fill(mapping.data(), mapping.size())) {
    mapping.unmap();
    restart();
    return false;
  }
  if (!mapping.flush(&error)) {
    LOG_WARNING("PartialDownload::fillInPlace")
        << "Failed to write file " << path_.string() << ": " << error;
    mapping.unmap();
    restart();
    return false;
  }
  hasher_.update(mapping.data(), mapping.size());
  size_ = size;
  return true;
}

bool PartialDownload::mapForReading(platform::FileMapping* mapping) {
  if (!flush())
    return false;
  std::string error;
  if (mapping->map(file_, size_, false, &error))
    return true;
  LOG_WARNING("PartialDownload::mapForReading")
      << "Failed to map file " << path_.string() << ": " << error;
  return false;
}

// Does not flush: the target is complete only if flush() has succeeded beforehand.
void PartialDownload::moveTo(const boost::filesystem::path& target,
                             boost::system::error_code* error) {
  platform::MoveOpenFile(file_, path_, target, error);
}

// With the file closed, the destructor neither flushes nor removes anything; bytes still in the
// buffer are dropped.
void PartialDownload::release() {
  file_.close();
  path_.clear();
}

void PartialDownload::fail(const char* function) {
  const std::string error = platform::LastFileErrorText();
  // A write that failed may have written part of its bytes: the file is no longer what size_ and
  // the digest describe, so nothing more goes into it until it is started again.
  failed_ = true;
  LOG_WARNING(function) << "Failed to write file " << platform::PathText(path_) << ": " << error;
}

}  // namespace updater::tasks
