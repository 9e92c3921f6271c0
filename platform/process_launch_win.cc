#include "platform/process_launch.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/utf16_win.h"

namespace platform {

bool StartProcess(const boost::filesystem::path& executable,
                  const std::string& command_line,
                  ProcessInformation* information,
                  int* error) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // CreateProcessW may write into the command line: a copy of our own.
  std::wstring line = Utf16Of(command_line);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(executable.c_str(), line.data(), nullptr, nullptr, /*bInheritHandles=*/FALSE,
                      0, nullptr, nullptr, &startup, &process)) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  // Nobody waits for the child or reads its exit code.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  information->process_id = static_cast<int>(process.dwProcessId);
  return true;
}

bool StartElevatedProcess(const boost::filesystem::path& executable,
                          const std::string& parameters,
                          int* error) {
  const std::wstring wide_parameters = Utf16Of(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // No mask bits: no process handle is asked for, and the call does not wait.
  info.fMask = 0;
  info.hwnd = nullptr;
  info.lpVerb = L"runas";
  info.lpFile = executable.c_str();
  info.lpParameters = wide_parameters.c_str();
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  return true;
}

}  // namespace platform
