#ifndef UPDATER_TASKS_TEMPORARY_FILE_H_
#define UPDATER_TASKS_TEMPORARY_FILE_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <boost/filesystem/path.hpp>

namespace updater::tasks {

// Every temporary name starts with this mark, followed by 10 characters from "0-9A-Za-z", so that
// a file a killed run left behind can be told from anything of the user's.
inline constexpr char kTemporaryNameMark[] = ".corvanta-download-";
inline constexpr size_t kTemporaryNameRandomLength = 10;

// A new temporary name: the mark and 10 characters drawn from the one generator of the process
// under its lock, so that two threads never draw the same sequence. Any thread.
std::string NextTemporaryName();

// Whether `name` (a file name, no folder) has the form NextTemporaryName gives.
bool IsTemporaryFileName(const std::string& name);

// The permission bits a new file gets unless asked otherwise: read and write for the owner, read
// for everyone else, before the umask applies.
inline constexpr unsigned kDefaultFilePermissions = 0644;
// The same for the player, which must be executable: 0755 before the umask.
inline constexpr unsigned kDefaultPlayerPermissions = 0755;

// Bytes gathered before they go to the file in one write: a download arrives in chunks of 16 KiB.
inline constexpr size_t kTemporaryFileBufferSize = 256 * 1024;

// A new file of a temporary name in a folder, written through a buffer of its own and removed
// again unless released (once it has been moved into place). Memory stays at the buffer whatever
// is written. One thread at a time.
class TemporaryFile {
 public:
  // Creates the file exclusively, never through a link: when anything already has the drawn
  // name, another name is drawn. The file stays locked against other runs' sweeps
  // (platform::LockNewFile) until it is closed. It gets `permissions` (only the bits 0777 count) less the
  // process's umask, so that no later change of mode is needed and the user's umask still holds.
  // Check isOpen(): a folder where no file can be made leaves it closed, with a warning record.
  // `nextName` defaults to NextTemporaryName.
  explicit TemporaryFile(const boost::filesystem::path& folder,
                         unsigned permissions = kDefaultFilePermissions,
                         const std::function<std::string()>& nextName = {});
  // Closes the file and removes it unless it was released.
  ~TemporaryFile();

  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // Empty when no file could be made.
  const boost::filesystem::path& path() const { return path_; }

  // Appends `size` bytes. False once any write has failed (a full disk, say), which is recorded
  // once with a warning; the file is then left for the destructor to remove.
  bool write(const void* data, size_t size);
  // Writes out what is gathered and closes the file; true when every write and the close worked.
  // The lock goes with the descriptor: the owner renames the file into place right after.
  bool close();
  // The file is no longer this object's to remove (it has been moved into place).
  void release() { path_.clear(); }

 private:
  bool flush();
  // Records the failure of the last system call (errno) once, under `function`.
  void fail(const char* function);

  boost::filesystem::path path_;
  int fd_ = -1;
  bool failed_ = false;
  std::unique_ptr<char[]> buffer_;
  size_t buffered_ = 0;
};

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_TEMPORARY_FILE_H_
