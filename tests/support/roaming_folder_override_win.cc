/*
 * Redirects the per-user AppData folder through the current user's registry and puts it back
 * afterwards. The constructor takes a snapshot of two values with Read, then overwrites the first
 * with Write; the destructor hands both snapshots to Write. An empty snapshot makes Write delete
 * the value.
 */
#include "tests/support/roaming_folder_override_win.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

constexpr wchar_t kUserShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
// Where the shell writes down each folder it answered, for programs that read it there.
constexpr wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr wchar_t kAppData[] = L"AppData";

using Value = RoamingFolderOverride::Value;

// Asks for the size first, then for the bytes. RRF_NOEXPAND leaves references such as
// %USERPROFILE% as stored, so an expandable string can go back unchanged.
std::optional<Value> Read(const wchar_t* key) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key, kAppData, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  Value value;
  value.type = type;
  value.bytes.resize(size);
  if (RegGetValueW(HKEY_CURRENT_USER, key, kAppData, RRF_RT_ANY | RRF_NOEXPAND, &type,
                   value.bytes.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The second call sets size to the bytes it copied, which can be fewer than the first call
  // announced.
  value.bytes.resize(size);
  return value;
}

// Writes the value, or deletes it when `value` is empty; false when the registry refuses.
bool Write(const wchar_t* key, const std::optional<Value>& value) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                      nullptr) != ERROR_SUCCESS)
    return false;
  LSTATUS status = ERROR_SUCCESS;
  if (value) {
    status = RegSetValueExW(opened, kAppData, 0, value->type,
                            reinterpret_cast<const BYTE*>(value->bytes.data()),
                            static_cast<DWORD>(value->bytes.size()));
  } else {
    status = RegDeleteValueW(opened, kAppData);
    // A value that is already gone is the wanted end state.
    if (status == ERROR_FILE_NOT_FOUND)
      status = ERROR_SUCCESS;
  }
  RegCloseKey(opened);
  return status == ERROR_SUCCESS;
}

}  // namespace

RoamingFolderOverride::RoamingFolderOverride(const boost::filesystem::path& folder)
    : userShellFolder_(Read(kUserShellFolders)), shellFolder_(Read(kShellFolders)) {
  const std::wstring text = folder.wstring();
  Value value;
  // For the folder C:\t the value takes (4 + 1) * 2 = 10 bytes.
  value.type = REG_SZ;
  // With its terminating NUL, as a string value is stored.
  value.bytes.assign(reinterpret_cast<const char*>(text.c_str()),
                     (text.size() + 1) * sizeof(wchar_t));
  EXPECT_TRUE(Write(kUserShellFolders, value))
      << "the roaming folder could not be set to " << folder;
}

RoamingFolderOverride::~RoamingFolderOverride() {
  // EXPECT_TRUE carries on after a failure, so the second value is still restored.
  EXPECT_TRUE(Write(kUserShellFolders, userShellFolder_))
      << "the roaming folder's registry value could not be put back";
  EXPECT_TRUE(Write(kShellFolders, shellFolder_))
      << "the shell's copy of the roaming folder could not be put back";
}
