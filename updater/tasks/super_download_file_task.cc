#include "updater/tasks/super_download_file_task.h"

#include <optional>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "diagnostics/log_record.h"
#include "net/body_buffers.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/player_permissions.h"
#include "updater/tasks/retry_pause.h"
#include "updater/tasks/temporary_file.h"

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
  boost::system::error_code error;
  const fs::file_status status = fs::status(target, error);
  const bool exists =
      !error && status.type() != fs::file_not_found && status.type() != fs::status_error;
  if (exists && (mayBeModified_ || checkFile(target, md5_))) {
    // A player installed without execute permission could never be started, and being current it
    // would never be written again.
    if (isPlayer)
      MakePlayerExecutable(target);
    api()->updateState().markFileDone(filename_, false);
    return true;
  }

  error.clear();
  fs::create_directories(target.parent_path(), error);
  removeFile(target);

  std::vector<uint8_t> bytes;
  if (!downloadFile(url_, bytes, md5_))
    return false;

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
  const fs::path temp = WriteTemporaryFile(installFolder_, bytes.data(), bytes.size(), permissions);
  GiveBodyBuffer(std::move(bytes));
  if (temp.empty())
    return false;
  if (!moveIntoPlace(temp, target))
    return false;
  api()->updateState().markFileDone(filename_, true);
  return true;
}

bool SuperDownloadFileTask::moveIntoPlace(const fs::path& temp, const fs::path& target) {
  boost::system::error_code error;
  fs::rename(temp, target, error);
  if (!error)
    return true;
  // A subfolder may be another file system: the bytes are copied over instead.
  if (error == boost::system::errc::cross_device_link) {
    error.clear();
    fs::copy_file(temp, target, fs::copy_options::overwrite_existing, error);
  }
  boost::system::error_code ignored;
  fs::remove(temp, ignored);
  if (!error)
    return true;
  // Something that could be neither removed nor moved aside holds the name (a folder that is not
  // empty, say): the file is not in place, so it must not count as done, and the temporary copy
  // must not stay behind.
  LOG_ERROR("updater::tasks::SuperDownloadFileTask::process")
      << "failed to move " << temp.string() << " to " << target.string() << ": " << error.message();
  return false;
}

bool SuperDownloadFileTask::downloadFile(const std::string& url,
                                         std::vector<uint8_t>& bytes,
                                         const std::string& md5) {
  for (int attempt = 0; attempt < kDownloadAttempts && !aborted(); ++attempt) {
    // The digest is taken while the body arrives, each chunk while it is still in the cache,
    // rather than in a second pass over the whole buffer.
    Md5Hasher hasher;
    const bool fetched = client().requestFileData(
        url, bytes, [&hasher](const uint8_t* data, size_t size) { hasher.update(data, size); });
    if (fetched && checkMd5(hasher.finish(), md5))
      return true;
    RetryPause();
  }
  LOG_ERROR("updater::tasks::SuperDownloadFileTask::downloadFile") << url << " failed to download!";
  return false;
}

bool SuperDownloadFileTask::checkMd5(const Md5Digest& digest, const std::string& md5) {
  return digestToHex(digest) == md5;
}

}  // namespace updater::tasks
