#ifndef UPDATER_TASKS_PARTIAL_DOWNLOAD_H_
#define UPDATER_TASKS_PARTIAL_DOWNLOAD_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

#include "net/relative_file_name.h"
#include "platform/file_io.h"
#include "platform/file_mapping.h"
#include "updater/tasks/md5.h"

namespace updater::tasks {

// Every name a download writes under starts with kDownloadNameMark, which no listed name may use,
// so that a file a killed run left behind can be told from anything of the user's.
//
// The name of the file a download of `filename` (as listed) in the version with digest `md5` goes
// into, beside its target: the mark, the listed digest, "-" and 16 hexadecimal digits of the
// digest of the listed name. A download cut short is continued under the same name, and only ever
// into the same file of the same version.
std::string PartialFileName(const std::string& md5, const std::string& filename);

// The same for a store object that is fetched to make that file (a patch or a compressed copy),
// named by the object's SHA-256, `sha256`, instead of the file's MD5.
std::string ObjectPartialFileName(const std::string& sha256, const std::string& filename);

// Whether `name` (a file name, no folder) has a form PartialFileName or ObjectPartialFileName
// gives, or the form of the temporary files earlier versions made (the mark and 10 characters of
// "0-9A-Za-z"), which a download still takes when its own name is in the way, and which are never
// continued.
bool IsDownloadFileName(const std::string& name);

// A name of the form earlier versions gave every download, drawn at random: for a download whose
// own name is in the way, and for a file of a moment, which the sweep removes as a leftover should
// a run end before it goes. Never continued. Any thread.
std::string FreshFileName();

// The permission bits a new file gets unless asked otherwise: read and write for the owner, read
// for everyone else, before the umask applies. Windows files have none: they take the access
// rules of their folder.
inline constexpr unsigned kDefaultFilePermissions = 0644;
// The same for the player, which must be executable: 0755 before the umask.
inline constexpr unsigned kDefaultPlayerPermissions = 0755;

// Bytes gathered before they go to the file in one write: a download arrives in chunks of 16 KiB.
inline constexpr size_t kPartialDownloadBufferSize = 256 * 1024;

// The file one download writes into, kept from attempt to attempt and from run to run until its
// content is whole and renamed into place. Opened never through a link and locked against other
// runs (the start-up sweep leaves locked files alone) for the object's life, and moved into place
// while still held. What it already holds is read back once, for its digest; after that the
// digest follows every write, and memory stays at the write buffer whatever the file's size. One
// thread at a time.
class PartialDownload {
 public:
  // Opens `name` in `folder`, or creates it with `permissions` (only the bits 0777 count) less the
  // process's umask. Only a regular file that has no other name is continued, opened without
  // following a link and without waiting on a pipe. Anything else under the name (a link, a pipe,
  // a second name of a file elsewhere, an empty folder) is removed, never followed, and the file
  // made anew; what cannot be removed (a folder with content) leaves the download a fresh name of
  // the earlier versions' form in `folder`, which is never continued and goes with the object
  // unless released. Check isOpen(): a file another run holds, or a folder where no file can be
  // made, leaves it closed, with a warning record.
  PartialDownload(const boost::filesystem::path& folder,
                  const std::string& name,
                  unsigned permissions = kDefaultFilePermissions);
  // Writes out what is gathered and closes the file. The file stays for a later attempt or run
  // unless it is empty, discarded, released or of a fresh name.
  ~PartialDownload();

  PartialDownload(const PartialDownload&) = delete;
  PartialDownload& operator=(const PartialDownload&) = delete;

  bool isOpen() const { return file_.isOpen(); }
  const boost::filesystem::path& path() const { return path_; }
  // The bytes the file holds, those still in the write buffer included.
  uint64_t size() const { return size_; }
  // The digest of those bytes.
  Md5Digest digest() const { return hasher_.digestSoFar(); }

  // Appends `size` bytes. False once a write has failed (a full disk, say), which is recorded once
  // with a warning, until restart().
  bool write(const void* data, size_t size);
  // Writes out what is gathered; true when every write since the last restart worked.
  bool flush();
  // Empties the file, to be written again from its first byte.
  bool restart();
  // Makes the file `size` bytes long and has `fill` write them in place, through a mapping of the
  // file (its pages are the file's, not the process's memory); the digest is then taken over
  // them. False, with a warning record, when the file cannot be sized or mapped, or `fill` returns
  // false: the file is then empty. Nothing is appended to the file after this.
  bool fillInPlace(uint64_t size, const std::function<bool(uint8_t* data, size_t size)>& fill);
  // Maps what the file holds for reading, written out first. False, with a warning record, when
  // the system refuses.
  bool mapForReading(platform::FileMapping* mapping);
  // Renames the file to `target`, replacing what has that name, as boost::filesystem::rename does
  // and with its errors. The file stays open and this object's until release().
  void moveTo(const boost::filesystem::path& target, boost::system::error_code* error);
  // The file is no longer this object's (it has been renamed into place): it is closed and left.
  void release();

 private:
  void fail(const char* function);

  boost::filesystem::path path_;
  platform::File file_;
  bool failed_ = false;
  // The file has a fresh name, not `name`: nothing continues it.
  bool fresh_ = false;
  uint64_t size_ = 0;
  // Nothing has been written into the file since it was opened empty or last truncated: it is
  // empty and its position is at its start.
  bool empty_ = true;
  Md5Hasher hasher_;
  std::unique_ptr<char[]> buffer_;
  size_t buffered_ = 0;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_PARTIAL_DOWNLOAD_H_
