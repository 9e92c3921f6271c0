#ifndef SERVICE_MAPPED_FILE_H_
#define SERVICE_MAPPED_FILE_H_

#include <string>
#include <string_view>

// A regular file mapped read-only into memory, so that compressing it (and referring to it as a
// patch's prefix) leaves the paging to the kernel instead of holding copies. The file must not
// change while it is mapped: the publisher maps only its own immutable store objects. One owner;
// the bytes may be read from any thread.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();

  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // False, with the reason in `error`, when the file cannot be opened or mapped. An empty file
  // maps to no bytes.
  bool open(const std::string& path, std::string* error);

  std::string_view bytes() const {
    return std::string_view(static_cast<const char*>(data_), size_);
  }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

#endif  // SERVICE_MAPPED_FILE_H_
