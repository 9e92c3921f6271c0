#include "platform/file_mapping.h"

#include <windows.h>

#include <limits>
#include <utility>

#include "platform/system_error_text_win.h"

namespace platform {

FileMapping::~FileMapping() {
  unmap();
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
  if (this != &other) {
    unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
  }
  return *this;
}

bool FileMapping::map(const File& file, uint64_t size, bool writable, std::string* error) {
  unmap();
  if (size == 0)
    return true;
  if (size > std::numeric_limits<size_t>::max()) {
    *error = "the file is larger than the address space";
    return false;
  }
  HANDLE mapping =
      CreateFileMappingW(file.native(), nullptr, writable ? PAGE_READWRITE : PAGE_READONLY,
                         static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), nullptr);
  if (!mapping) {
    *error = SystemErrorText(GetLastError());
    return false;
  }
  void* data = MapViewOfFile(mapping, writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0,
                             static_cast<SIZE_T>(size));
  if (!data) {
    *error = SystemErrorText(GetLastError());
    CloseHandle(mapping);
    return false;
  }
  mapping_ = mapping;
  data_ = static_cast<uint8_t*>(data);
  size_ = static_cast<size_t>(size);
  return true;
}

bool FileMapping::flush(std::string* error) {
  if (size_ == 0 || FlushViewOfFile(data_, size_))
    return true;
  *error = SystemErrorText(GetLastError());
  return false;
}

void FileMapping::unmap() {
  if (data_)
    UnmapViewOfFile(data_);
  if (mapping_)
    CloseHandle(mapping_);
  data_ = nullptr;
  size_ = 0;
  mapping_ = nullptr;
}

bool MapPrivateCopy(const File& file,
                    const boost::filesystem::path&,
                    const std::string&,
                    FileMapping* mapping,
                    std::string* error) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.native(), &size)) {
    *error = SystemErrorText(GetLastError());
    return false;
  }
  return mapping->map(file, static_cast<uint64_t>(size.QuadPart), false, error);
}

bool SetFileSize(const File& file, uint64_t size) {
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(file.native(), end, nullptr, FILE_BEGIN) && SetEndOfFile(file.native());
}

}  // namespace platform
