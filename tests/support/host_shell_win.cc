/*
 * Starts shell commands on the Linux host from a Windows program under Wine, and translates paths
 * and text for them. Both ways of running a command go through StartShell, which can only tell
 * whether the shell was launched. RunHostShell therefore has its script write the exit status to a
 * file in a temporary folder, and polls for that file.
 */
#include "tests/support/host_shell_win.h"

#include <windows.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "platform/command_line_split.h"
#include "tests/support/temp_folder.h"

namespace fs = boost::filesystem;

namespace {

using UnixFileNameFunction = char*(CDECL*)(const wchar_t*);

bool StartShell(const std::string& command) {
  // Wine splits the command line of a Unix program by the Windows rules into its argv.
  const std::string line = "sh -c " + platform::QuoteWindowsArgument(command);
  // The first call only measures. The length passed excludes the terminator, so none is counted;
  // the wstring supplies its own. CreateProcessW needs a writable buffer for the command line,
  // hence data() of a non-const string.
  const int length = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                         nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), length);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\sh", wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    return false;
  // The launch can succeed without giving handles, so each is tested before it is closed.
  if (process.hThread)
    CloseHandle(process.hThread);
  if (process.hProcess)
    CloseHandle(process.hProcess);
  return true;
}

}  // namespace

std::string HostPathOf(const fs::path& path) {
  // Looked up at run time, and only once, because Wine's kernel32 exports this function and that
  // of Windows does not; linking to it directly would keep the program from loading there.
  static const auto unix_file_name = reinterpret_cast<UnixFileNameFunction>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unix_file_name)
    return {};
  char* name = unix_file_name(fs::absolute(path).c_str());
  if (!name)
    return {};
  std::string host(name);
  // The name was allocated on the process heap and belongs to the caller.
  HeapFree(GetProcessHeap(), 0, name);
  return host;
}

// A single quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
// added and the string reopened: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

bool StartHostShell(const std::string& command) {
  // The redirections come first, so those in the command itself override them.
  return StartShell("exec </dev/null >/dev/null 2>&1; " + command);
}

// The command runs in a subshell, so an `exit 3` inside it ends only that subshell, and the outer
// shell still writes 3 to the status file.
int RunHostShell(const std::string& command, int seconds) {
  TempFolder folder;
  const fs::path done = folder.path() / "status";
  const std::string host_done = HostPathOf(done);
  if (host_done.empty()) {
    ADD_FAILURE() << "not under Wine: no host shell for " << command;
    return -1;
  }
  // The status is written beside its name and renamed, so that it is read whole.
  const std::string script = "exec </dev/null >/dev/null 2>&1; (" + command + "); echo $? > " +
                             ShellQuoted(host_done + ".partial") + " && mv " +
                             ShellQuoted(host_done + ".partial") + " " + ShellQuoted(host_done);
  if (!StartShell(script)) {
    ADD_FAILURE() << "the host shell could not be started for " << command;
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!fs::exists(done)) {
    // Giving up ends only the wait; nothing here stops the command.
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the host shell did not end within " << seconds << " s: " << command;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The file holds a number and a newline; atoi stops at the newline.
  return std::atoi(ReadFileText(done).c_str());
}
