#include "updater/tasks/super_download_file_task.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "diagnostics/log_record.h"
#include "net/body_sink.h"
#include "net/transfer_limits.h"
#include "platform/path_text.h"
#include "release/content_digests.h"
#include "updater/state/download_meter.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/path_exists.h"
#include "updater/tasks/player_permissions.h"
#include "updater/tasks/retry_pause.h"
#include "updater/tasks/zstd_frame.h"

namespace updater::tasks {

namespace fs = boost::filesystem;

namespace {
constexpr int kDownloadAttempts = 10;
// An attempt that adds at least this much to the file (or completes it) made progress and does not
// use up one of the attempts: a link that drops every few megabytes still gets a large file in.
constexpr uint64_t kProgressBytes = 64 * 1024;
// Progress spares an attempt only until the attempts have brought this many times the file's size
// in all: a server whose bytes never add up to the file (a wrong part every time, ranges granted
// past the file's end) would otherwise be asked again without end.
constexpr uint64_t kProgressSizes = 2;
// The status of an answer that says the part asked for is not in the file: what is already here is
// not a beginning of it.
constexpr long kRangeNotSatisfiable = 416;
constexpr size_t kMaxAccessModeDigits = 4;

// The permission bits an access-mode text such as "0755" asks for, or nothing when the text is not
// 1 to 4 octal digits. Setuid, setgid and sticky bits are dropped: a file list never grants them.
std::optional<unsigned> PermissionsOf(const std::string& accessMode) {
  if (accessMode.empty() || accessMode.size() > kMaxAccessModeDigits)
    return std::nullopt;
  unsigned mode = 0;
  for (char c : accessMode) {
    if (c < '0' || c > '7')
      return std::nullopt;
    mode = mode * 8 + static_cast<unsigned>(c - '0');
  }
  return mode & 0777;
}

// An attempt's body goes into the partial file: the whole file from its first byte, or a part
// that continues the file exactly where it ends. The file takes the digest on the way.
// It tells the meter what the download shows.
class FileBodySink : public BodySink {
 public:
  // A body that would take the file past `limit` bytes is refused. `filename` (the listed file the
  // body is for) outlives the sink.
  FileBodySink(PartialDownload& file,
               states::DownloadMeter& meter,
               const std::string& filename,
               uint64_t limit = UINT64_MAX)
      : file_(file), meter_(meter), filename_(filename), limit_(limit) {}

  void announce(uint64_t fileSize) override { announced_ = fileSize; }
  bool begin(uint64_t offset) override {
    const bool taken = startAt(offset);
    meter_.begins(filename_, announced_, file_.size());
    return taken;
  }
  bool write(const uint8_t* data, size_t size) override {
    received_ += size;
    if (size > limit_ || file_.size() > limit_ - size) {
      pastLimit_ = true;
      return false;
    }
    meter_.received(filename_, size);
    return file_.write(data, size);
  }

  // The body bytes it was given.
  uint64_t received() const { return received_; }
  // Whether a body went past the limit.
  bool pastLimit() const { return pastLimit_; }

 private:
  bool startAt(uint64_t offset) {
    if (offset == 0) {
      // Asked for the rest, given the whole file (a server without ranges, or a file that changed
      // on the server): what is already here goes, and the file starts over.
      if (file_.size() > 0) {
        LOG_INFO("updater::tasks::SuperDownloadFileTask::downloadFile")
            << "the server sends the whole file; starting " << platform::PathText(file_.path())
            << " over";
      }
      return file_.restart();
    }
    return offset == file_.size();
  }

  PartialDownload& file_;
  states::DownloadMeter& meter_;
  const std::string& filename_;
  const uint64_t limit_;
  std::optional<uint64_t> announced_;
  uint64_t received_ = 0;
  bool pastLimit_ = false;
};

// Transfers one object may take in an attempt: one, and more only while each brings bytes (a
// transfer cut short is continued where it stopped).
constexpr int kObjectTransfers = 4;

// Whether the object fetched into `file` has the listed SHA-256.
bool HasDigest(PartialDownload& file, const std::string& sha256) {
  platform::FileMapping mapping;
  return file.mapForReading(&mapping) &&
         Sha256Hex(std::string_view(reinterpret_cast<const char*>(mapping.data()),
                                    mapping.size())) == sha256;
}

// The size of the regular file under `path`, what an earlier download of the file left; 0 when
// there is none.
uint64_t PartSize(const fs::path& path) {
  boost::system::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::is_regular_file(status))
    return 0;
  const uintmax_t size = fs::file_size(path, error);
  return error ? 0 : static_cast<uint64_t>(size);
}

bool HoldsPart(const fs::path& path) {
  return PartSize(path) > 0;
}

}  // namespace

SuperDownloadFileTask::SuperDownloadFileTask(UpdaterApi* api,
                                             std::string url,
                                             fs::path installFolder,
                                             std::string filename,
                                             std::string md5,
                                             bool mayBeModified,
                                             std::string accessMode,
                                             states::FileDelta delta,
                                             std::optional<std::string> patchFromMd5)
    : NetworkBaseTask(api),
      url_(std::move(url)),
      installFolder_(std::move(installFolder)),
      filename_(std::move(filename)),
      md5_(std::move(md5)),
      mayBeModified_(mayBeModified),
      accessMode_(std::move(accessMode)),
      delta_(std::move(delta)),
      patchFromMd5_(std::move(patchFromMd5)) {}

bool SuperDownloadFileTask::process() {
  // However the task ends, the file needs no more bytes of this run.
  struct MeterDone {
    states::DownloadMeter& meter;
    const std::string& filename;
    ~MeterDone() { meter.finished(filename); }
  } meterDone{api()->downloadMeter(), filename_};
  const fs::path target = installFolder_ / fs::path(filename_);
  const bool isPlayer = IsPlayerFile(installFolder_, filename_);
  // The installed file's digest says whether the file is current, and which patch applies to it.
  // The check read every installed file for it already: a large file is not read a second time.
  // Without the check's digest it is taken here, with the look at whether the file is there.
  bool exists = false;
  std::string localMd5;
  if (patchFromMd5_) {
    // The check found the file missing or not current: whether it is there matters only to a
    // file that may be modified, which is kept as it is.
    exists = mayBeModified_ && PathExists(target);
    localMd5 = *patchFromMd5_;
  } else if (mayBeModified_) {
    exists = PathExists(target);
  } else {
    const PresentFile present = md5PresentFile(target);
    exists = present.exists;
    if (exists)
      localMd5 = digestToHex(present.digest);
  }
  if (exists && (mayBeModified_ || (!patchFromMd5_ && localMd5 == md5_))) {
    // A player installed without execute permission could never be started, and being current it
    // would never be written again.
    if (isPlayer)
      MakePlayerExecutable(target);
    api()->updateState().markFileDone(filename_, false);
    return true;
  }

  boost::system::error_code error;
  fs::create_directories(target.parent_path(), error);
  // A partial file behind a folder link is out of reach of the install folder's own sweep: where
  // it is made is stored first, for the sweeps of later runs.
  const std::string partialName = PartialFileName(md5_, filename_);
  const fs::path linkedFolder = api()->downloadFolders().rememberIfLinked(
      installFolder_, fs::path(filename_).parent_path(), partialName);

  // The player must be executable to be started: unless the list says otherwise, it gets execute
  // permission for the owner, group and others (within the umask, as every bit here).
  unsigned permissions = isPlayer ? kDefaultPlayerPermissions : kDefaultFilePermissions;
  if (!accessMode_.empty()) {
    if (const std::optional<unsigned> listed = PermissionsOf(accessMode_)) {
      permissions = *listed;
    } else {
      LOG_WARNING("SuperDownloadFileTask::process")
          << "Unusable access mode \"" << accessMode_ << "\" for " << filename_
          << ", the default mode is kept";
    }
  }
  // A part of the file itself that an earlier run left is continued as it is. One that holds the
  // whole listed size is the file (a run that ended before the rename), or what a decode cut short
  // left, sized in full and written in part: no beginning of the file to continue. Looked for only
  // where the list gives the file's size or offers another way that the part would stand in for.
  std::unique_ptr<PartialDownload> file;
  const bool anotherWay = delta_.compressed || (!localMd5.empty() && !delta_.patches.empty());
  const uint64_t held =
      anotherWay || delta_.size ? PartSize(target.parent_path() / partialName) : 0;
  const bool fullSized = held > 0 && delta_.size && held >= *delta_.size;
  if (fullSized) {
    file = std::make_unique<PartialDownload>(target.parent_path(), partialName, permissions);
    if (file->isOpen() && file->size() == *delta_.size && checkMd5(file->digest(), md5_) &&
        file->flush()) {
      LOG_INFO("SuperDownloadFileTask::downloadFile")
          << filename_ << " came whole: 0 bytes received, " << file->size()
          << " bytes an earlier run wrote";
    } else {
      file->restart();
      file.reset();
    }
  }
  if (!file && anotherWay && (held == 0 || fullSized)) {
    file = downloadByDelta(target, localMd5, permissions);
  }
  if (!file) {
    uint64_t received = 0;
    file = downloadFile(url_, md5_, permissions, target.parent_path(), &received);
    if (file) {
      LOG_INFO("SuperDownloadFileTask::downloadFile")
          << filename_ << " came whole: " << received << " bytes received, " << file->size()
          << " bytes written";
    }
  }
  if (!file || !moveIntoPlace(*file, target))
    return false;
  api()->downloadFolders().downloaded(installFolder_, linkedFolder, partialName);
  api()->updateState().markFileDone(filename_, true);
  return true;
}

bool SuperDownloadFileTask::moveIntoPlace(PartialDownload& file, const fs::path& target) {
  // The partial file sits in the target's own folder, so the rename never crosses file systems:
  // the target is replaced whole or not at all, and is never opened for writing (a target that is
  // a link is replaced, not written through).
  // The run's claim holds the install folder, not its name: moved away meanwhile, the name may
  // lead to a folder another run works in.
  if (!api()->installFolderStillClaimed(installFolder_)) {
    LOG_ERROR("updater::tasks::SuperDownloadFileTask::process")
        << "failed to move " << platform::PathText(file.path()) << " to "
        << platform::PathText(target) << ": " << platform::PathText(installFolder_)
        << " is no longer the folder this run claimed";
    return false;
  }
  boost::system::error_code error;
  file.moveTo(target, &error);
  // A partial file that is gone (removed by someone else meanwhile) has nothing to put in place:
  // the target must stay as it is.
  if (error && error != boost::system::errc::no_such_file_or_directory) {
    // Something a rename cannot replace holds the name (a folder, say): it goes first.
    removeFile(target);
    file.moveTo(target, &error);
  }
  if (!error) {
    file.release();
    return true;
  }
  // The file is not in place, so it must not count as done; the verified file stays beside the
  // target for the next run.
  LOG_ERROR("updater::tasks::SuperDownloadFileTask::process")
      << "failed to move " << platform::PathText(file.path()) << " to "
      << platform::PathText(target) << ": " << error.message();
  return false;
}

std::unique_ptr<PartialDownload> SuperDownloadFileTask::downloadFile(const std::string& url,
                                                                     const std::string& md5,
                                                                     unsigned permissions,
                                                                     const fs::path& folder,
                                                                     uint64_t* receivedOut) {
  // The name is made of the listed digest: unless that is a digest, it would be no plain name in
  // the folder (the list is checked for this as it arrives).
  const std::string name = PartialFileName(md5, filename_);
  if (!IsDownloadFileName(name)) {
    LOG_ERROR("updater::tasks::SuperDownloadFileTask::downloadFile")
        << filename_ << ": the listed md5 is no digest";
    return nullptr;
  }
  auto file = std::make_unique<PartialDownload>(folder, name, permissions);
  api()->downloadMeter().takes(filename_, delta_.size, file->size());
  // A folder where no file can be made (recorded by PartialDownload) fails every attempt alike.
  int failures = file->isOpen() ? 0 : kDownloadAttempts;
  // The service's ETag of a file is its MD5, quoted: it sends the rest only of the version listed
  // here, and the whole file of any other.
  const std::string validator = "\"" + md5 + "\"";
  // The file's size as far as the answers tell (the limit while none does), and the body bytes
  // all attempts have brought.
  const uint64_t limit = MaxFileSize();
  uint64_t announced = 0;
  uint64_t received = 0;
  while (failures < kDownloadAttempts && !aborted()) {
    // Whole already: a run that ended between the last byte and the rename.
    if (file->size() > 0 && checkMd5(file->digest(), md5) && file->flush())
      return file;
    const uint64_t before = file->size();
    FileBodySink sink(*file, api()->downloadMeter(), filename_);
    const bool fetched =
        client().requestFileData(url, sink, FileContinuation{before, before > 0 ? validator : ""});
    const bool written = file->flush();
    received += sink.received();
    if (receivedOut)
      *receivedOut = received;
    if (fetched && written && checkMd5(file->digest(), md5))
      return file;
    // This attempt's own answer, whether it came whole or was cut short.
    const CURLHelper::Answer& answer = client().lastAnswer();
    if (fetched || !written || answer.httpCode == kRangeNotSatisfiable ||
        answer.refusal != CURLHelper::BodyRefusal::kNone) {
      // Whole but wrong (a wrong part, or wrong content), a write that failed, a server that
      // says the part is past its file's end, a part other than the one asked for, or a body past
      // the limit: nothing here is worth continuing, and the next attempt asks for the whole file.
      file->restart();
      api()->downloadMeter().holds(filename_, 0);
    }
    announced = std::max(announced, answer.fileSize);
    const uint64_t size = announced > 0 ? std::min(announced, limit) : limit;
    if (file->size() < before + kProgressBytes || received / kProgressSizes > size)
      ++failures;
    RetryPause();
  }
  LOG_ERROR("updater::tasks::SuperDownloadFileTask::downloadFile") << url << " failed to download!";
  return nullptr;
}

std::unique_ptr<PartialDownload> SuperDownloadFileTask::downloadByDelta(const fs::path& target,
                                                                        const std::string& localMd5,
                                                                        unsigned permissions) {
  if (const states::DeltaPatch* patch = delta_.patchFrom(localMd5)) {
    if (std::unique_ptr<PartialDownload> file =
            applyObject(patch->object, target, target, permissions, "patch")) {
      return file;
    }
  }
  if (delta_.compressed && !aborted())
    return applyObject(*delta_.compressed, fs::path(), target, permissions, "compressed copy");
  return nullptr;
}

std::unique_ptr<PartialDownload> SuperDownloadFileTask::applyObject(
    const states::DeltaObject& object,
    const fs::path& reference,
    const fs::path& target,
    unsigned permissions,
    const char* way) {
  const fs::path folder = target.parent_path();
  const std::string objectName = ObjectPartialFileName(object.sha256, filename_);
  const fs::path linkedFolder = api()->downloadFolders().rememberIfLinked(
      installFolder_, fs::path(filename_).parent_path(), objectName);
  std::string why;
  std::unique_ptr<PartialDownload> file;
  uint64_t received = 0;
  {
    std::unique_ptr<PartialDownload> fetched = fetchObject(object, folder, &received, &why);
    if (fetched) {
      file = decodeObject(*fetched, reference, folder, permissions, &why);
      // Used or useless: it goes either way.
      fetched->restart();
    }
  }
  // A part cut short stays for the next run, and so does the note of its folder.
  if (!HoldsPart(folder / objectName))
    api()->downloadFolders().downloaded(installFolder_, linkedFolder, objectName);
  if (!file) {
    if (!aborted()) {
      LOG_WARNING("SuperDownloadFileTask::applyObject")
          << filename_ << ": the " << way << " " << object.url << " cannot be used (" << why
          << "), trying the next way";
    }
    return nullptr;
  }
  LOG_INFO("SuperDownloadFileTask::applyObject")
      << filename_ << " came as a " << way << ": " << received << " bytes received of a "
      << object.size << "-byte object, " << file->size() << " bytes written";
  return file;
}

std::unique_ptr<PartialDownload> SuperDownloadFileTask::decodeObject(PartialDownload& fetched,
                                                                     const fs::path& reference,
                                                                     const fs::path& folder,
                                                                     unsigned permissions,
                                                                     std::string* why) {
  platform::FileMapping frame;
  if (!fetched.mapForReading(&frame)) {
    *why = "it cannot be read back";
    return nullptr;
  }
  ZstdFrameHeader header;
  if (!ReadZstdFrameHeader(frame.data(), frame.size(), &header, why))
    return nullptr;
  // The size the file must have: the listed one, else what the frame announces. Decoding stops
  // there, so a frame that would decode to more is refused, not written.
  std::optional<uint64_t> size = delta_.size ? delta_.size : header.contentSize;
  if (!size) {
    *why = "the file's size is not known";
    return nullptr;
  }
  if (header.contentSize && *header.contentSize != *size) {
    *why = "it decodes to " + std::to_string(*header.contentSize) + " bytes, not the listed " +
           std::to_string(*size);
    return nullptr;
  }
  if (*size > MaxFileSize()) {
    *why = "the file of " + std::to_string(*size) + " bytes is past CORVANTA_MAX_FILE_SIZE";
    return nullptr;
  }
  platform::FileMapping prefix;
  if (!reference.empty() && !takeReference(reference, &prefix, why)) {
    if (why->empty())
      *why = "the installed file cannot be read";
    return nullptr;
  }
  auto file =
      std::make_unique<PartialDownload>(folder, PartialFileName(md5_, filename_), permissions);
  if (!file->isOpen()) {
    *why = "its file cannot be made";
    return nullptr;
  }
  const bool decoded = file->fillInPlace(*size, [&](uint8_t* data, size_t length) {
    return DecodeZstdFrame(frame.data(), frame.size(), prefix.data(), prefix.size(), data, length,
                           why);
  });
  if (!decoded) {
    if (why->empty())
      *why = "its file cannot be written";
    return nullptr;
  }
  if (!checkMd5(file->digest(), md5_)) {
    file->restart();
    *why = "it decodes to a file of another MD5";
    return nullptr;
  }
  return file;
}

std::unique_ptr<PartialDownload> SuperDownloadFileTask::fetchObject(
    const states::DeltaObject& object,
    const fs::path& folder,
    uint64_t* received,
    std::string* why) {
  const std::string name = ObjectPartialFileName(object.sha256, filename_);
  if (!IsDownloadFileName(name)) {
    *why = "the listed sha256 is no digest";
    return nullptr;
  }
  if (object.size > MaxFileSize()) {
    *why = "it is larger than CORVANTA_MAX_FILE_SIZE";
    return nullptr;
  }
  auto file = std::make_unique<PartialDownload>(folder, name, kDefaultFilePermissions);
  if (!file->isOpen()) {
    *why = "its file cannot be made";
    return nullptr;
  }
  api()->downloadMeter().takes(filename_, object.size, file->size());
  // The store's ETag of an object is its SHA-256.
  const std::string validator = "\"" + object.sha256 + "\"";
  for (int transfer = 0; transfer < kObjectTransfers && !aborted(); ++transfer) {
    // Whole already: what an earlier run left.
    if (transfer == 0 && file->size() == object.size && HasDigest(*file, object.sha256))
      return file;
    if (file->size() >= object.size)
      file->restart();
    const uint64_t before = file->size();
    FileBodySink sink(*file, api()->downloadMeter(), filename_, object.size);
    const bool fetched = client().requestFileData(
        object.url, sink, FileContinuation{before, before > 0 ? validator : ""});
    const bool written = file->flush();
    *received += sink.received();
    const CURLHelper::Answer& answer = client().lastAnswer();
    if (fetched && written) {
      if (file->size() == object.size && HasDigest(*file, object.sha256))
        return file;
      *why = file->size() == object.size
                 ? "its SHA-256 is not the listed one"
                 : "it came with " + std::to_string(file->size()) + " bytes, not the listed " +
                       std::to_string(object.size);
      file->restart();
      return nullptr;
    }
    if (!written || sink.pastLimit() || answer.httpCode == kRangeNotSatisfiable ||
        answer.refusal != CURLHelper::BodyRefusal::kNone) {
      *why = sink.pastLimit() ? "it is longer than listed"
             : !written       ? "its file cannot be written"
                              : "a part other than asked";
      file->restart();
      return nullptr;
    }
    if (file->size() == before) {
      *why = answer.httpCode != 0 ? "HTTP status " + std::to_string(answer.httpCode) : "no answer";
      return nullptr;
    }
    // Cut short after it brought bytes: the next transfer asks for the rest.
  }
  if (why->empty())
    *why = aborted() ? "aborted" : "cut short again and again";
  return nullptr;
}

bool SuperDownloadFileTask::takeReference(const fs::path& reference,
                                          platform::FileMapping* prefix,
                                          std::string* why) {
  platform::FileOpenOptions options;
  options.nonBlocking = true;
  platform::FileOpenError error;
  platform::File file = platform::OpenFile(reference, options, &error);
  platform::FileInfo info;
  // The installed file is anyone's to change while the patch is decoded against it: what is
  // decoded against is a copy of it, in its folder, that no other program can reach.
  return file.isOpen() && file.info(&info) && info.regular &&
         platform::MapPrivateCopy(file, reference.parent_path(), FreshFileName(), prefix, why);
}

bool SuperDownloadFileTask::checkMd5(const Md5Digest& digest, const std::string& md5) {
  return digestToHex(digest) == md5;
}

}  // namespace updater::tasks
