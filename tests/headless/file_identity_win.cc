/*
 * Asks Windows for a file's identity through a short-lived handle, closed before the result is
 * judged, so success and failure both release it.
 */
#include "tests/headless/file_identity.h"

#include <windows.h>

#include <gtest/gtest.h>

FileIdentity IdentityOf(const boost::filesystem::path& path) {
  // Opened for its attributes only, shared every way: the file is not touched.
  const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
  // Read before CloseHandle, which could replace the code that the failure message prints.
  const DWORD error = GetLastError();
  if (file != INVALID_HANDLE_VALUE)
    CloseHandle(file);
  if (!known) {
    ADD_FAILURE() << "cannot ask about " << path << ": " << error;
    return {};
  }
  FileIdentity identity;
  identity.volume = info.dwVolumeSerialNumber;
  // Widened before the shift, since a 32-bit value cannot be shifted by 32; halves 1 and 5 give
  // 4294967301.
  identity.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.lastWritten = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                         info.ftLastWriteTime.dwLowDateTime;
  return identity;
}
