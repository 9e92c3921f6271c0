#include "updater/tasks/super_download_file_task.h"

#include <optional>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "diagnostics/log_record.h"
#include "net/body_sink.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/path_exists.h"
#include "updater/tasks/player_permissions.h"
#include "updater/tasks/retry_pause.h"

namespace updater::tasks {

namespace fs = boost::filesystem;

namespace {
constexpr int kDownloadAttempts = 10;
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

// One attempt's body: written to its temporary file, its digest taken on the way while each chunk
// is still in the cache.
class FileBodySink : public BodySink {
 public:
  explicit FileBodySink(TemporaryFile& file) : file_(file) {}

  bool write(const uint8_t* data, size_t size) override {
    hasher_.update(data, size);
    return file_.write(data, size);
  }
  Md5Digest digest() { return hasher_.finish(); }

 private:
  TemporaryFile& file_;
  Md5Hasher hasher_;
};

}  // namespace

SuperDownloadFileTask::SuperDownloadFileTask(UpdaterApi* api,
                                             std::string url,
                                             fs::path installFolder,
                                             std::string filename,
                                             std::string md5,
                                             bool mayBeModified,
                                             std::string accessMode)
    : NetworkBaseTask(api),
      url_(std::move(url)),
      installFolder_(std::move(installFolder)),
      filename_(std::move(filename)),
      md5_(std::move(md5)),
      mayBeModified_(mayBeModified),
      accessMode_(std::move(accessMode)) {}

bool SuperDownloadFileTask::process() {
  const fs::path target = installFolder_ / fs::path(filename_);
  const bool isPlayer = IsPlayerFile(installFolder_, filename_);
  const bool exists = PathExists(target);
  if (exists && (mayBeModified_ || checkFile(target, md5_))) {
    // A player installed without execute permission could never be started, and being current it
    // would never be written again.
    if (isPlayer)
      MakePlayerExecutable(target);
    api()->updateState().markFileDone(filename_, false);
    return true;
  }

  boost::system::error_code error;
  fs::create_directories(target.parent_path(), error);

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
  const std::unique_ptr<TemporaryFile> file =
      downloadFile(url_, md5_, permissions, target.parent_path());
  if (!file || !moveIntoPlace(*file, target))
    return false;
  api()->updateState().markFileDone(filename_, true);
  return true;
}

bool SuperDownloadFileTask::moveIntoPlace(TemporaryFile& file, const fs::path& target) {
  // The temporary file sits in the target's own folder, so the rename never crosses file systems:
  // the target is replaced whole or not at all, and is never opened for writing (a target that is
  // a link is replaced, not written through).
  boost::system::error_code error;
  fs::rename(file.path(), target, error);
  // A temporary file that is gone (another run of the launcher cleaned the folder meanwhile) has
  // nothing to put in place: the target must stay as it is.
  if (error && error != boost::system::errc::no_such_file_or_directory) {
    // Something a rename cannot replace holds the name (a folder, say): it goes first.
    removeFile(target);
    error.clear();
    fs::rename(file.path(), target, error);
  }
  if (!error) {
    file.release();
    return true;
  }
  // The file is not in place, so it must not count as done; the temporary file goes with `file`.
  LOG_ERROR("updater::tasks::SuperDownloadFileTask::process")
      << "failed to move " << file.path().string() << " to " << target.string() << ": "
      << error.message();
  return false;
}

std::unique_ptr<TemporaryFile> SuperDownloadFileTask::downloadFile(const std::string& url,
                                                                   const std::string& md5,
                                                                   unsigned permissions,
                                                                   const fs::path& folder) {
  for (int attempt = 0; attempt < kDownloadAttempts && !aborted(); ++attempt) {
    auto file = std::make_unique<TemporaryFile>(folder, permissions);
    // A folder where no file can be made (recorded by TemporaryFile) fails every attempt alike.
    if (!file->isOpen())
      return nullptr;
    FileBodySink sink(*file);
    const bool fetched = client().requestFileData(url, sink);
    if (fetched && checkMd5(sink.digest(), md5) && file->close())
      return file;
    // The failed attempt's file goes before the pause, so nothing of it is left if the run ends.
    file.reset();
    RetryPause();
  }
  LOG_ERROR("updater::tasks::SuperDownloadFileTask::downloadFile") << url << " failed to download!";
  return nullptr;
}

bool SuperDownloadFileTask::checkMd5(const Md5Digest& digest, const std::string& md5) {
  return digestToHex(digest) == md5;
}

}  // namespace updater::tasks
