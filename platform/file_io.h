#ifndef PLATFORM_FILE_IO_H_
#define PLATFORM_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

namespace platform {

// Files as the system has them, for the code that reads and writes files byte for byte (digests,
// downloads, the folder checks). Binary always, sizes of 64 bits, names of any characters.
//
// Linux: a descriptor, never inherited by started programs. Windows: a HANDLE, never inherited;
// every open shares read and write access with other openers but never deletion, so a file that
// is open here cannot be removed or renamed under it.
#if defined(_WIN32)
using NativeFile = void*;
inline const NativeFile kInvalidNativeFile = reinterpret_cast<NativeFile>(static_cast<intptr_t>(-1));
#else
using NativeFile = int;
inline constexpr NativeFile kInvalidNativeFile = -1;
#endif

enum class FileAccess { kRead, kWrite, kReadWrite };

enum class FileCreation {
  kOpenExisting,      // there must be a file already
  kOpenOrCreate,      // an existing file is opened as it is
  kCreateOrTruncate,  // an existing file is emptied
  kCreateNew,         // fails when the name is taken, by a link too
};

struct FileOpenOptions {
  FileAccess access = FileAccess::kRead;
  FileCreation creation = FileCreation::kOpenExisting;
  // A link under the name is refused, not followed (on Windows any reparse point: symbolic link,
  // junction, placeholder).
  bool refuseLinks = false;
  // Opening does not wait: a FIFO under the name must not hold the thread (Linux; a Windows open
  // never waits).
  bool nonBlocking = false;
  // Permission bits of a created file, before the umask; only 0777 counts (Linux; a Windows file
  // takes the access rules of its folder).
  unsigned permissions = 0644;
  // The holder may rename the open file (MoveOpenFile). On Windows the handle then has the right
  // to delete, which no other open here shares: while it is open, another run cannot open the
  // file at all and the leftover sweep cannot remove it.
  bool movable = false;
};

// Why OpenFile failed.
struct FileOpenError {
  // Windows: another holder's sharing refuses this open (see `movable`). Never on Linux, whose
  // locks do not stop an open.
  bool inUse = false;
  // Nothing is at the path, or a folder on the way to it is missing or no folder: what
  // boost::filesystem::status reports as file_not_found.
  bool notFound = false;
  // The system's description of the failure.
  std::string text;
};

struct FileInfo {
  bool regular = false;  // a file of data: no folder, link, device, pipe or socket
  uint64_t size = 0;
  // How many names the file has (hard links): 1 for a file that no other folder entry reaches.
  uint64_t links = 0;
};

// One open file, closed with the object. One thread at a time.
class File {
 public:
  File() = default;
  explicit File(NativeFile native) : native_(native) {}
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool isOpen() const { return native_ != kInvalidNativeFile; }
  NativeFile native() const { return native_; }

  // Reads at most `size` bytes at the current position: the count read, 0 at the end, -1 when the
  // system reports a failure.
  int64_t read(void* buffer, size_t size);
  // Writes all `size` bytes at the current position (WriteAll).
  bool writeAll(const void* data, size_t size);
  // What the open file is; false when the system cannot tell.
  bool info(FileInfo* info) const;
  // Empties the file; the next write goes to its first byte.
  bool truncateToStart();
  // Closes the file; false when the system reports that something written was lost.
  bool close();

 private:
  NativeFile native_ = kInvalidNativeFile;
};

// Opens or makes the file at `path`. On failure the result is not open and `*error` says why.
// Any thread.
File OpenFile(const boost::filesystem::path& path,
              const FileOpenOptions& options,
              FileOpenError* error);

// The system's description of why the last failed call of this thread on a File failed (errno,
// GetLastError). Read it right after the failure.
std::string LastFileErrorText();

// Renames `file`, open with `movable` and named `from`, to `to`, replacing a file that has that
// name. On Linux a rename of `from`, after checking that `from` still names `file` (else
// no_such_file_or_directory, and nothing is renamed); on Windows the open file itself is renamed
// (the name could not be renamed while it is open). `*error` is cleared or set as
// boost::filesystem::rename sets it.
void MoveOpenFile(const File& file,
                  const boost::filesystem::path& from,
                  const boost::filesystem::path& to,
                  boost::system::error_code* error);

}  // namespace platform

#endif  // PLATFORM_FILE_IO_H_
