/*
 * Implements the same file operations on Windows handles. OpenFile translates the options into
 * access rights, a creation disposition and flags, and turns down reparse points after opening
 * when links are refused. The rights asked for there decide what works later: MoveOpenFile renames
 * through the handle and so depends on a file opened as movable. File methods report failure by
 * their result and leave the reason in the thread's last error, which LastFileErrorText reads and
 * a later system call may overwrite.
 */
#include "platform/file_io.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <utility>
#include <vector>

#include "platform/system_error_text_win.h"
#include "platform/write_all.h"

namespace platform {

namespace {

// The most one ReadFile call is asked for (its count is 32 bits).
constexpr size_t kMaxReadSize = 1u << 30;

DWORD DesiredAccess(const FileOpenOptions& options) {
  DWORD access = 0;
  switch (options.access) {
    case FileAccess::kRead:
      access = GENERIC_READ;
      break;
    case FileAccess::kWrite:
      access = GENERIC_WRITE;
      break;
    case FileAccess::kReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
  }
  // FILE_READ_ATTRIBUTES lets a write-only open still tell what it opened.
  access |= FILE_READ_ATTRIBUTES;
  // DELETE is the right that renaming through the handle needs. Since OpenFile does not share
  // deletion, it also makes a second movable open of the same file fail with a sharing violation
  // while the first is held.
  if (options.movable)
    access |= DELETE;
  return access;
}

DWORD CreationDisposition(FileCreation creation) {
  switch (creation) {
    case FileCreation::kOpenExisting:
      return OPEN_EXISTING;
    case FileCreation::kOpenOrCreate:
      return OPEN_ALWAYS;
    case FileCreation::kCreateOrTruncate:
      return CREATE_ALWAYS;
    case FileCreation::kCreateNew:
      return CREATE_NEW;
  }
  // Reached only with a value outside the enumeration; opening what exists neither creates nor
  // empties a file.
  return OPEN_EXISTING;
}

// A failed query counts as a reparse point, so a file whose kind cannot be told is refused.
bool IsReparsePoint(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return !GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag)) ||
         (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The NT form of a full path, as renaming through a handle wants it: "\??\C:\a\b" or
// "\??\UNC\server\share\a".
std::wstring NtPathOf(const boost::filesystem::path& path) {
  const std::wstring& name = path.native();
  // With no buffer the call returns the size including the terminating zero, and the second call
  // returns the length without it: for C:\a\b first 7, then 6. A second result that is not below
  // the size means the full path has grown in between, as a relative one can when the current
  // directory changes.
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0)
    return {};
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size)
    return {};
  full.resize(length);
  if (full.rfind(L"\\\\?\\", 0) == 0)
    return L"\\??\\" + full.substr(4);
  if (full.rfind(L"\\\\", 0) == 0)
    return L"\\??\\UNC\\" + full.substr(2);
  return L"\\??\\" + full;
}

}  // namespace

int64_t File::read(void* buffer, size_t size) {
  DWORD got = 0;
  // The cap keeps the size from being cut off by the cast to 32 bits: a request for 4 GiB would
  // otherwise become 0 and look like the end of the file. Larger reads therefore come back short,
  // and the caller continues from there.
  if (!ReadFile(native_, buffer, static_cast<DWORD>(std::min(size, kMaxReadSize)), &got, nullptr))
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return got;
}

bool File::writeAll(const void* data, size_t size) {
  return WriteAll(native_, data, size);
}

bool File::info(FileInfo* info) const {
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(native_, FileStandardInfo, &standard, sizeof(standard)))
    return false;
  // The type test rules out pipes and consoles, which are not directories either.
  info->regular = GetFileType(native_) == FILE_TYPE_DISK && !standard.Directory;
  info->size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  info->links = standard.NumberOfLinks;
  return true;
}

bool File::truncateToStart() {
  LARGE_INTEGER start{};
  // SetEndOfFile cuts the file at the current position, so the move to the start has to come first
  // and succeed; the other way round, the bytes before the old position would stay.
  return SetFilePointerEx(native_, start, nullptr, FILE_BEGIN) && SetEndOfFile(native_);
}

bool File::close() {
  if (!isOpen())
    return true;
  // The member is cleared before the handle is closed, so a repeated close returns true without
  // touching a handle value the system may have reused.
  return CloseHandle(std::exchange(native_, kInvalidNativeFile)) != 0;
}

File OpenFile(const boost::filesystem::path& path,
              const FileOpenOptions& options,
              FileOpenError* error) {
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (options.refuseLinks)
    flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  // Not inherited (no security attributes), and never shared for deletion: see the header.
  HANDLE handle = CreateFileW(path.c_str(), DesiredAccess(options),
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CreationDisposition(options.creation), flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // Taken at once and kept, because building the error text can itself change the last error.
    const DWORD code = GetLastError();
    error->inUse = code == ERROR_SHARING_VIOLATION;
    error->notFound = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    error->text = SystemErrorText(code);
    return File();
  }
  File file(handle);
  // Opened with FILE_FLAG_OPEN_REPARSE_POINT, a link is the link itself, never what it points to.
  if (options.refuseLinks && IsReparsePoint(handle)) {
    error->inUse = false;
    error->notFound = false;
    error->text = "a link or another reparse point";
    return File();
  }
  return file;
}

std::string LastFileErrorText() {
  return SystemErrorText(GetLastError());
}

// The source path is not needed: the rename acts on the file behind the handle, whatever its name
// leads to by now.
void MoveOpenFile(const File& file,
                  const boost::filesystem::path&,
                  const boost::filesystem::path& to,
                  boost::system::error_code* error) {
  error->clear();
  const std::wstring target = NtPathOf(to);
  if (target.empty()) {
    error->assign(static_cast<int>(GetLastError()), boost::system::system_category());
    return;
  }
  // FILE_RENAME_INFO ends in the name; the structure is allocated with room for all of it.
  const size_t name_bytes = target.size() * sizeof(wchar_t);
  // The structure already has room for one character of the name, and the vector starts zeroed, so
  // a zero follows the copied name.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // An existing file at the target is replaced. With no root directory given, the name has to be a
  // full one, which NtPathOf supplies.
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name_bytes);
  std::wmemcpy(rename->FileName, target.data(), target.size());
  if (!SetFileInformationByHandle(file.native(), FileRenameInfo, rename,
                                  static_cast<DWORD>(buffer.size()))) {
    error->assign(static_cast<int>(GetLastError()), boost::system::system_category());
  }
}

}  // namespace platform
