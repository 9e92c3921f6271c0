#include "platform/file_lock.h"

#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <vector>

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

// The name of the object that earlier launchers claim a folder with: its volume's serial number
// and its file id, which every way of reaching the folder (another spelling, a link, a junction, a
// mapped drive of the same machine) shares. "Global\" reaches the runs of every session.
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

// Whether two handles stand for the same file or folder: the same volume and file id.
bool SameFile(HANDLE one, HANDLE other) {
  FILE_ID_INFO oneId{};
  FILE_ID_INFO otherId{};
  if (GetFileInformationByHandleEx(one, FileIdInfo, &oneId, sizeof(oneId)) &&
      GetFileInformationByHandleEx(other, FileIdInfo, &otherId, sizeof(otherId))) {
    return oneId.VolumeSerialNumber == otherId.VolumeSerialNumber &&
           std::memcmp(oneId.FileId.Identifier, otherId.FileId.Identifier,
                       sizeof(oneId.FileId.Identifier)) == 0;
  }
  BY_HANDLE_FILE_INFORMATION oneInfo{};
  BY_HANDLE_FILE_INFORMATION otherInfo{};
  return GetFileInformationByHandle(one, &oneInfo) &&
         GetFileInformationByHandle(other, &otherInfo) &&
         oneInfo.dwVolumeSerialNumber == otherInfo.dwVolumeSerialNumber &&
         oneInfo.nFileIndexHigh == otherInfo.nFileIndexHigh &&
         oneInfo.nFileIndexLow == otherInfo.nFileIndexLow;
}

// A security descriptor whose access list lets the calling user do everything and nobody else do
// anything, inheriting nothing from the folder. Freed with LocalFree; null on failure.
PSECURITY_DESCRIPTOR OwnerOnlyDescriptor(std::string* error) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    *error = SystemErrorText(GetLastError());
    return nullptr;
  }
  ScopedHandle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  wchar_t* sid = nullptr;
  if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size) ||
      !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
    *error = SystemErrorText(GetLastError());
    return nullptr;
  }
  // "P": protected, so the folder's inheritable entries are not added.
  const std::wstring text = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
  LocalFree(sid);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    *error = SystemErrorText(GetLastError());
    return nullptr;
  }
  return descriptor;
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
  *attempt = Attempt::kUnavailable;
  // Listing access, without sharing deletion: while the claim lasts the folder cannot be renamed
  // or removed, so the paths of the run keep leading to it.
  ScopedHandle opened(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!opened.valid()) {
    *error = SystemErrorText(GetLastError());
    return nullptr;
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(opened.get(), FileAttributeTagInfo, &tag, sizeof(tag)) ||
      (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *error = "not a folder";
    return nullptr;
  }

  // Never made with the folder's access rules: whoever may read the folder could open the file
  // and keep its lock.
  PSECURITY_DESCRIPTOR descriptor = OwnerOnlyDescriptor(error);
  if (!descriptor)
    return nullptr;
  SECURITY_ATTRIBUTES security{};
  security.nLength = sizeof(security);
  security.lpSecurityDescriptor = descriptor;
  security.bInheritHandle = FALSE;
  // Shared for reading and writing, so that the folder test of a run of the same user can open it;
  // the lock below is what excludes.
  ScopedHandle lockFile(CreateFileW((folder / kLockFileName).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &security, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  const DWORD openCode = GetLastError();
  LocalFree(descriptor);
  if (!lockFile.valid()) {
    *error = std::string(kLockFileName) + ": " + SystemErrorText(openCode);
    return nullptr;
  }
  if (!GetFileInformationByHandleEx(lockFile.get(), FileAttributeTagInfo, &tag, sizeof(tag)) ||
      (tag.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      GetFileType(lockFile.get()) != FILE_TYPE_DISK) {
    *error = std::string(kLockFileName) + ": not a regular file";
    return nullptr;
  }
  // The lock goes with the handle: when it closes, also when its holder ends in any way. The file
  // stays empty, so nobody's read meets the locked byte.
  OVERLAPPED at{};
  if (!LockFileEx(lockFile.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                  &at)) {
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION)
      *attempt = Attempt::kBusy;
    else
      *error = SystemErrorText(code);
    return nullptr;
  }

  // Earlier launchers' claim: whoever makes the object holds it. Held too when free, never waited
  // for (another user's object, ERROR_ACCESS_DENIED, is not waited for either).
  HANDLE earlier = kInvalidNativeFile;
  std::wstring name;
  std::string ignored;
  if (ClaimNameOf(opened.get(), &name, &ignored)) {
    HANDLE claim = CreateMutexW(nullptr, FALSE, name.c_str());
    if (claim && GetLastError() != ERROR_ALREADY_EXISTS)
      earlier = claim;
    else if (claim)
      CloseHandle(claim);
  }
  *attempt = Attempt::kTaken;
  return std::unique_ptr<FolderLock>(new FolderLock(opened.release(), lockFile.release(), earlier));
}

FolderLock::~FolderLock() {
  CloseHandle(lockFile_);
  if (earlierClaim_ != kInvalidNativeFile)
    CloseHandle(earlierClaim_);
  CloseHandle(folder_);
}

bool FolderLock::isNamedBy(const boost::filesystem::path& folder) const {
  ScopedHandle named(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return named.valid() && SameFile(folder_, named.get());
}

}  // namespace platform
