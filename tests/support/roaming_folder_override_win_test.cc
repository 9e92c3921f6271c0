// RoamingFolderOverride against the shell: a new process finds the folder it names, and the old
// value (and with it the prefix's own folder) is back once it ends.

#include <windows.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "platform/roaming_folder.h"
#include "tests/support/roaming_folder_override_win.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = boost::filesystem;

constexpr wchar_t kUserShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// The registry value the shell reads, as stored: its type, then its bytes.
std::string StoredValue() {
  DWORD type = 0;
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kUserShellFolders, L"AppData", RRF_RT_ANY | RRF_NOEXPAND,
                   &type, nullptr, &size) != ERROR_SUCCESS)
    return "absent";
  std::string bytes(size, '\0');
  if (RegGetValueW(HKEY_CURRENT_USER, kUserShellFolders, L"AppData", RRF_RT_ANY | RRF_NOEXPAND,
                   &type, bytes.data(), &size) != ERROR_SUCCESS)
    return "unreadable";
  bytes.resize(size);
  return std::to_string(type) + ":" + bytes;
}

// What print_roaming_folder, started now, finds; nullopt (and a test failure) when it did not run
// to its end.
std::optional<fs::path> FolderSeenByANewProcess() {
  TempFolder temp;
  const fs::path record = temp.path() / "folder.txt";
  const std::wstring program = fs::absolute(PRINT_ROAMING_FOLDER).wstring();
  std::wstring line = L"\"" + program + L"\" \"" + record.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "print_roaming_folder did not start: " << GetLastError();
    return std::nullopt;
  }
  CloseHandle(process.hThread);
  const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
  DWORD code = 1;
  if (ended)
    GetExitCodeProcess(process.hProcess, &code);
  else
    TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hProcess);
  if (code != 0) {
    ADD_FAILURE() << "print_roaming_folder " << (ended ? "failed" : "did not end in 60 s");
    return std::nullopt;
  }
  return fs::path(ReadFileText(record));
}

TEST(RoamingFolderOverrideTest, ANewProcessFindsTheFolderUntilTheOverrideEnds) {
  const std::string storedBefore = StoredValue();
  const std::optional<fs::path> before = FolderSeenByANewProcess();
  ASSERT_TRUE(before);
  ASSERT_FALSE(before->empty()) << "the prefix has no roaming folder of its own";
  TempFolder temp;
  const fs::path moved = temp.path() / "data";
  fs::create_directories(moved);
  {
    const RoamingFolderOverride override(moved);
    EXPECT_EQ(FolderSeenByANewProcess(), moved);
    EXPECT_EQ(platform::RoamingAppDataFolder(), moved);
  }
  EXPECT_EQ(StoredValue(), storedBefore);
  EXPECT_EQ(FolderSeenByANewProcess(), before);
  EXPECT_EQ(platform::RoamingAppDataFolder(), *before);
}

// The shell names no folder that is missing (with fCreate false it makes none): this is how a test
// takes the per-user data folder away, as an unset HOME does on Linux.
TEST(RoamingFolderOverrideTest, AFolderThatDoesNotExistIsNoFolder) {
  TempFolder temp;
  const fs::path missing = temp.path() / "missing";
  {
    const RoamingFolderOverride override(missing);
    EXPECT_EQ(FolderSeenByANewProcess(), fs::path());
    EXPECT_EQ(platform::RoamingAppDataFolder(), fs::path());
  }
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(platform::RoamingAppDataFolder().empty());
}

}  // namespace
