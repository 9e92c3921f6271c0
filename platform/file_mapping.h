#ifndef PLATFORM_FILE_MAPPING_H_
#define PLATFORM_FILE_MAPPING_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_io.h"

namespace platform {

// The bytes of an open file seen as memory. The pages are the file's own (the system's file cache),
// not the process's anonymous memory, so a file of hundreds of MiB can be read or written whole at
// little cost in memory. One thread at a time; the file must stay open, and keep its length, while
// it is mapped.
class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping();
  FileMapping(FileMapping&& other) noexcept;
  FileMapping& operator=(FileMapping&& other) noexcept;
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  // Maps the first `size` bytes of `file`, which must be open for reading (and writing, when
  // `writable`: then what is written reaches the file). A size of 0 maps nothing and succeeds.
  // False, with the system's reason in `*error`, when the system refuses.
  bool map(const File& file, uint64_t size, bool writable, std::string* error);
  // Writes what was changed out to the file; false, with the reason, when the system reports a
  // failure.
  bool flush(std::string* error);
  void unmap();

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
#if defined(_WIN32)
  void* mapping_ = nullptr;
#endif
};

// Maps what `file` (open for reading, a regular file) holds now, read-only, as bytes that no other
// program can change or cut short while they are mapped: the reference a patch is decoded
// against, which the decoder may read anywhere and at any time.
//
// Linux: a mapping of a file that another program cuts short ends the process (SIGBUS) at its next
// read past the new end, so the bytes are copied first, in the kernel (copy_file_range, which a
// file system that shares extents does without copying data), into an unnamed file in `folder`
// (O_TMPFILE; where the file system has none, a file named `scratchName` there, made anew and
// removed at once) that only this mapping holds. It takes room on disk, not memory, and goes with
// the mapping. Windows: `file` itself is mapped, since the system refuses to shorten a mapped file
// (SetEndOfFile fails with ERROR_USER_MAPPED_FILE); bytes written into it by another program are
// seen, which a reader must expect to find changed. False, with the reason in `*error`. Any
// thread.
bool MapPrivateCopy(const File& file,
                    const boost::filesystem::path& folder,
                    const std::string& scratchName,
                    FileMapping* mapping,
                    std::string* error);

// Sets the length of `file` (open for writing) to `size`; bytes added read as zeros. The disk's
// room for every byte is taken now (posix_fallocate on Linux; Windows allocates the length of a
// file that is not sparse), so that a full disk fails this call rather than a later write through
// a mapping, which would raise SIGBUS. Any thread.
bool SetFileSize(const File& file, uint64_t size);

}  // namespace platform

#endif  // PLATFORM_FILE_MAPPING_H_
