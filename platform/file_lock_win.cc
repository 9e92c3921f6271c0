#include "platform/file_lock.h"

#include <windows.h>

#include <cstdio>

#include "platform/system_error_text_win.h"

namespace platform {

namespace {

// Closes a handle of the system on every way out.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (valid())
      CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }

 private:
  HANDLE handle_;
};

// The name of the object that stands for a folder: its volume's serial number and its file id,
// which every way of reaching the folder (another spelling, a link, a junction, a mapped drive of
// the same machine) shares. "Global\" reaches the runs of every session of the machine.
bool ClaimNameOf(HANDLE folder, std::wstring* name, std::string* error) {
  wchar_t text[96];
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(folder, FileIdInfo, &id, sizeof(id))) {
    std::wstring hex;
    for (unsigned char byte : id.FileId.Identifier) {
      std::swprintf(text, 4, L"%02x", byte);
      hex += text;
    }
    std::swprintf(text, 96, L"Global\\corvanta-folder-%016llx-",
                  static_cast<unsigned long long>(id.VolumeSerialNumber));
    *name = text + hex;
    return true;
  }
  // File systems and systems without 128-bit ids.
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(folder, &information)) {
    *error = SystemErrorText(GetLastError());
    return false;
  }
  std::swprintf(text, 96, L"Global\\corvanta-folder-%08lx-%08lx%08lx",
                information.dwVolumeSerialNumber, information.nFileIndexHigh,
                information.nFileIndexLow);
  *name = text;
  return true;
}

}  // namespace

bool LockNewFile(const File&) {
  return true;
}

bool IsStillLinked(const File& file) {
  FILE_STANDARD_INFO standard{};
  return GetFileInformationByHandleEx(file.native(), FileStandardInfo, &standard,
                                      sizeof(standard)) &&
         !standard.DeletePending;
}

LeftoverRemoval RemoveUnlockedFile(const boost::filesystem::path& path, std::string* error) {
  // The right to delete is asked for and deletion is not shared: a download's file that another
  // run holds (never shared for deletion, see file_io.h) makes this open fail as in use. The link
  // itself is opened, never what it points to; BACKUP_SEMANTICS lets a folder be opened to be
  // told apart.
  ScopedHandle file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION)
      return LeftoverRemoval::kInUse;
    *error = SystemErrorText(code);
    return LeftoverRemoval::kFailed;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof(tag)) ||
      (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      GetFileType(file.get()) != FILE_TYPE_DISK) {
    return LeftoverRemoval::kNotARegularFile;
  }
  // Deleted through the handle, so exactly the file that was checked goes, when the handle closes.
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                  sizeof(disposition))) {
    *error = SystemErrorText(GetLastError());
    return LeftoverRemoval::kFailed;
  }
  return LeftoverRemoval::kRemoved;
}

std::unique_ptr<FolderLock> FolderLock::TryTake(const boost::filesystem::path& folder,
                                                Attempt* attempt,
                                                std::string* error) {
  // Opened for its identity only: no data access is asked for, so the open takes nothing from
  // anyone, and a folder the user cannot write to is claimed all the same.
  ScopedHandle opened(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!opened.valid()) {
    *error = SystemErrorText(GetLastError());
    *attempt = Attempt::kUnavailable;
    return nullptr;
  }
  std::wstring name;
  if (!ClaimNameOf(opened.get(), &name, error)) {
    *attempt = Attempt::kUnavailable;
    return nullptr;
  }
  // Whoever makes the object holds the claim; it goes when the last handle closes, so also when
  // the holder ends in any way.
  ScopedHandle claim(CreateMutexW(nullptr, FALSE, name.c_str()));
  const DWORD code = GetLastError();
  if (claim.valid() && code != ERROR_ALREADY_EXISTS) {
    *attempt = Attempt::kTaken;
    return std::unique_ptr<FolderLock>(new FolderLock(claim.release()));
  }
  // ERROR_ACCESS_DENIED: the object exists and is another user's.
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_ACCESS_DENIED) {
    *attempt = Attempt::kBusy;
  } else {
    *error = SystemErrorText(code);
    *attempt = Attempt::kUnavailable;
  }
  return nullptr;
}

FolderLock::~FolderLock() {
  CloseHandle(handle_);
}

}  // namespace platform
