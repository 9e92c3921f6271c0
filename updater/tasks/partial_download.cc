#include "updater/tasks/partial_download.h"

#include <algorithm>
#include <cstring>

#include <boost/filesystem/operations.hpp>

#include "diagnostics/log_record.h"
#include "platform/file_lock.h"
#include "platform/path_text.h"
#include "platform/write_all.h"

namespace updater::tasks {

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr size_t kAlphabetSize = sizeof(kAlphabet) - 1;
constexpr size_t kMarkLength = sizeof(kDownloadNameMark) - 1;
constexpr size_t kDigestLength = 32;
constexpr size_t kNameDigestLength = 16;
constexpr size_t kEarlierRandomLength = 10;
constexpr size_t kReadBackBufferSize = 1 << 20;

bool AllOf(const std::string& text, size_t from, size_t count, const char* allowed) {
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(from + count),
                     [allowed](char c) { return c != '\0' && std::strchr(allowed, c) != nullptr; });
}

}  // namespace

std::string PartialFileName(const std::string& md5, const std::string& filename) {
  return kDownloadNameMark + md5 + "-" +
         digestToHex(md5String(filename)).substr(0, kNameDigestLength);
}

bool IsDownloadFileName(const std::string& name) {
  if (name.compare(0, kMarkLength, kDownloadNameMark) != 0)
    return false;
  if (name.size() == kMarkLength + kEarlierRandomLength)
    return AllOf(name, kMarkLength, kEarlierRandomLength, kAlphabet);
  constexpr char kHex[] = "0123456789abcdef";
  return name.size() == kMarkLength + kDigestLength + 1 + kNameDigestLength &&
         AllOf(name, kMarkLength, kDigestLength, kHex) && name[kMarkLength + kDigestLength] == '-' &&
         AllOf(name, kMarkLength + kDigestLength + 1, kNameDigestLength, kHex);
}

PartialDownload::PartialDownload(const boost::filesystem::path& folder,
                                 const std::string& name,
                                 unsigned permissions) {
  const boost::filesystem::path path = folder / name;
  platform::FileOpenOptions options;
  options.access = platform::FileAccess::kReadWrite;
  options.creation = platform::FileCreation::kOpenOrCreate;
  options.refuseLinks = true;
  // Setuid, setgid and sticky bits are never given to a written file.
  options.permissions = permissions & 0777;
  options.movable = true;
  // Twice at most: a sweep of another run may remove the file between its opening and the lock.
  for (int tries = 0; tries < 2 && !file_.isOpen(); ++tries) {
    platform::FileOpenError error;
    platform::File file = platform::OpenFile(path, options, &error);
    if (!file.isOpen()) {
      if (error.inUse) {
        LOG_WARNING("PartialDownload::PartialDownload")
            << "Another run writes " << platform::PathText(path);
      } else {
        LOG_WARNING("PartialDownload::PartialDownload")
            << "Failed to open file " << platform::PathText(path) << ": " << error.text;
      }
      return;
    }
    platform::FileInfo info;
    if (!file.info(&info) || !info.regular) {
      LOG_WARNING("PartialDownload::PartialDownload") << "Not a file: " << platform::PathText(path);
      return;
    }
    if (!platform::LockNewFile(file)) {
      LOG_WARNING("PartialDownload::PartialDownload")
          << "Another run writes " << platform::PathText(path);
      return;
    }
    if (!platform::IsStillLinked(file))
      continue;
    file_ = std::move(file);
  }
  if (!file_.isOpen())
    return;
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
  }
  buffer_ = std::make_unique_for_overwrite<char[]>(kPartialDownloadBufferSize);
}

PartialDownload::~PartialDownload() {
  if (!file_.isOpen())
    return;
  flush();
  file_.close();
  // Nothing worth continuing: empty, or a write failed part-way and the content is not known.
  if (size_ == 0 || failed_) {
    boost::system::error_code ignored;
    boost::filesystem::remove(path_, ignored);
  }
}

bool PartialDownload::write(const void* data, size_t size) {
  if (!file_.isOpen() || failed_)
    return false;
  const char* next = static_cast<const char*>(data);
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
  failed_ = false;
  if (!file_.truncateToStart()) {
    fail("PartialDownload::restart");
    return false;
  }
  return true;
}

void PartialDownload::moveTo(const boost::filesystem::path& target,
                             boost::system::error_code* error) {
  platform::MoveOpenFile(file_, path_, target, error);
}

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
