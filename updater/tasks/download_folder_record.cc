/*
 * Keeps, in memory and in a file, the real folders behind folder links where partial files may
 * lie. rememberIfLinked adds a folder; downloaded and swept each take away a reason to keep it,
 * then call dropIfDone, which removes it and rewrites the file once no reason is left. The public
 * methods of the class lock mutex_ and get their state from load, which reads the file once per
 * install folder. load, store and dropIfDone take no lock themselves, so their caller must hold
 * it.
 */
#include "updater/tasks/download_folder_record.h"

#include <memory>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "diagnostics/log_record.h"
#include "platform/file_io.h"
#include "platform/path_text.h"

namespace updater::tasks {

namespace fs = boost::filesystem;

namespace {

using Unit = fs::path::value_type;

// A record is a few paths; anything longer is not one of ours.
constexpr size_t kMaxRecordSize = 1 << 20;
constexpr char kNewRecordSuffix[] = ".new";

std::string TextOf(const fs::path& path) {
  std::string text;
  return platform::PathToUtf8(path, &text) ? text : "bad unicode";
}

platform::FileOpenOptions RecordOptions(platform::FileAccess access,
                                        platform::FileCreation creation) {
  platform::FileOpenOptions options;
  options.access = access;
  options.creation = creation;
  options.refuseLinks = true;
  // Opening a FIFO of this name could otherwise wait for a writer, before ReadRecord gets to look
  // at info.regular.
  options.nonBlocking = true;
  return options;
}

// The stored folders of the record at `path`; none when there is no record, or it is no regular
// file of a record's size.
std::set<fs::path> ReadRecord(const fs::path& path) {
  std::set<fs::path> folders;
  platform::FileOpenError error;
  platform::File file = platform::OpenFile(
      path, RecordOptions(platform::FileAccess::kRead, platform::FileCreation::kOpenExisting),
      &error);
  platform::FileInfo info;
  // The size is checked before the buffer is made, so an oversized file costs no memory.
  if (!file.isOpen() || !file.info(&info) || !info.regular || info.size > kMaxRecordSize)
    return folders;
  std::string bytes(static_cast<size_t>(info.size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const int64_t read = file.read(bytes.data() + got, bytes.size() - got);
    if (read <= 0)
      break;
    got += static_cast<size_t>(read);
  }
  // Whole units only: with two-byte units, 7 bytes read give 3 units and the odd byte is dropped.
  fs::path::string_type text(got / sizeof(Unit), Unit(0));
  bytes.copy(reinterpret_cast<char*>(text.data()), text.size() * sizeof(Unit));
  size_t start = 0;
  // Only a path ended by a NUL counts, so a cut-off tail never becomes a wrong folder: "/a", NUL,
  // "/b", NUL, "/c" gives /a and /b.
  for (size_t end; (end = text.find(Unit(0), start)) != fs::path::string_type::npos;
       start = end + 1) {
    if (end > start)
      folders.insert(fs::path(text.substr(start, end - start)));
  }
  return folders;
}

}  // namespace

// Tests the path one part at a time, because symlink_status follows links in all parts but the
// last: for "a/b" with "a" a link, a look at the whole path alone would miss it. A part that
// cannot be examined counts as no link, and installFolder itself is not tested.
bool ReachedThroughLink(const fs::path& installFolder, const fs::path& relativeFolder) {
  fs::path path = installFolder;
  for (const fs::path& part : relativeFolder) {
    path /= part;
    boost::system::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error)))
      return true;
  }
  return false;
}

DownloadFolderRecord::Install& DownloadFolderRecord::load(const fs::path& installFolder) {
  Install& install = installs_[installFolder];
  if (!install.loaded) {
    install.stored = ReadRecord(installFolder / kDownloadFolderRecordName);
    install.loaded = true;
  }
  return install;
}

bool DownloadFolderRecord::store(const fs::path& installFolder, const Install& install) {
  const fs::path path = installFolder / kDownloadFolderRecordName;
  boost::system::error_code error;
  if (install.stored.empty()) {
    // Removing a file that does not exist is no error here, so an empty set succeeds either way.
    fs::remove(path, error);
    return !error;
  }
  fs::path::string_type text;
  for (const fs::path& folder : install.stored) {
    text += folder.native();
    text += Unit(0);
  }
  // Written whole under another name and renamed over the record, so that a run ended at any
  // moment leaves the old record or the new one. Whatever held the new name goes first, never
  // followed, and the file is made afresh.
  fs::path written = path;
  written += kNewRecordSuffix;
  fs::remove(written, error);
  platform::FileOpenError open_error;
  platform::File file = platform::OpenFile(
      written, RecordOptions(platform::FileAccess::kWrite, platform::FileCreation::kCreateNew),
      &open_error);
  if (!file.isOpen()) {
    LOG_WARNING("DownloadFolderRecord::store")
        << "Failed to open file " << TextOf(written) << ": " << open_error.text;
    return false;
  }
  const bool whole = file.writeAll(text.data(), text.size() * sizeof(Unit));
  const std::string write_error = whole ? std::string() : platform::LastFileErrorText();
  // close() comes first in the condition so that it runs after a failed write too; Windows may
  // refuse to rename or remove a file that is still open.
  if (!file.close() || !whole) {
    LOG_WARNING("DownloadFolderRecord::store")
        << "Failed to write file " << TextOf(written) << ": " << write_error;
    fs::remove(written, error);
    return false;
  }
  fs::rename(written, path, error);
  if (error) {
    LOG_WARNING("DownloadFolderRecord::store")
        << "Failed to write file " << TextOf(path) << ": " << error.message();
    fs::remove(written, error);
    return false;
  }
  return true;
}

fs::path DownloadFolderRecord::rememberIfLinked(const fs::path& installFolder,
                                                const fs::path& relativeFolder,
                                                const std::string& partialName) {
  if (relativeFolder.empty())
    return {};
  const std::lock_guard<std::mutex> hold(mutex_);
  Install& install = load(installFolder);
  // Only the first download in a folder pays for the link check; later ones reuse the stored
  // answer, the empty one included.
  const auto [looked, first] = install.looked.try_emplace(relativeFolder);
  if (first && ReachedThroughLink(installFolder, relativeFolder)) {
    boost::system::error_code error;
    looked->second = fs::canonical(installFolder / relativeFolder, error);
    if (error)
      looked->second.clear();
  }
  const fs::path& real = looked->second;
  if (real.empty())
    return {};
  install.folders[real].awaited.insert(partialName);
  // The file is written only for a folder new to the set. After a failed write the folder stays in
  // the set, so the next successful store includes it.
  if (install.stored.insert(real).second && !store(installFolder, install)) {
    LOG_WARNING("DownloadFolderRecord::rememberIfLinked")
        << "a part left in " << TextOf(real) << " may stay there";
  }
  return real;
}

void DownloadFolderRecord::downloaded(const fs::path& installFolder,
                                      const fs::path& realFolder,
                                      const std::string& partialName) {
  if (realFolder.empty())
    return;
  const std::lock_guard<std::mutex> hold(mutex_);
  Install& install = load(installFolder);
  install.folders[realFolder].awaited.erase(partialName);
  dropIfDone(installFolder, install, realFolder);
}

// Returns a copy, so the caller can go through it while swept() locks the mutex and erases from
// the set.
std::vector<fs::path> DownloadFolderRecord::folders(const fs::path& installFolder) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const Install& install = load(installFolder);
  return std::vector<fs::path>(install.stored.begin(), install.stored.end());
}

void DownloadFolderRecord::swept(const fs::path& installFolder,
                                 const fs::path& realFolder,
                                 const std::vector<std::string>& wantedFound,
                                 bool othersStay) {
  const std::lock_guard<std::mutex> hold(mutex_);
  Install& install = load(installFolder);
  Folder& folder = install.folders[realFolder];
  folder.swept = true;
  // Once true, this stays true, and the folder remains recorded for the rest of the run.
  folder.othersStay = folder.othersStay || othersStay;
  folder.awaited.insert(wantedFound.begin(), wantedFound.end());
  dropIfDone(installFolder, install, realFolder);
}

// Needs a finished sweep, nothing else staying and no awaited part. If a sweep finds one wanted
// part, the folder stays until downloaded() names that part. A folder dropped early comes back
// with the next rememberIfLinked and goes again when that download is done, as swept stays set.
void DownloadFolderRecord::dropIfDone(const fs::path& installFolder,
                                      Install& install,
                                      const fs::path& realFolder) {
  const Folder& folder = install.folders[realFolder];
  // Until its sweep has been, the folder may hold what an earlier run left.
  if (!folder.swept || folder.othersStay || !folder.awaited.empty())
    return;
  if (install.stored.erase(realFolder) > 0)
    store(installFolder, install);
}

}  // namespace updater::tasks
