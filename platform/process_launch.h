#ifndef PLATFORM_PROCESS_LAUNCH_H_
#define PLATFORM_PROCESS_LAUNCH_H_

#include <string>

#include <boost/filesystem/path.hpp>

namespace platform {

// What the caller learns about a started process.
struct ProcessInformation {
  int process_id = 0;
};

// Starts the program at `executable` (a full path) with `command_line` (UTF-8), whose first element
// is the program name, and does not wait for it. Windows: CreateProcessW with that line; the
// child's handles are closed here. Linux: posix_spawn with the arguments that the line gives when
// it is split by the Windows rules; no file descriptor beyond 0, 1 and 2 is inherited. The child
// inherits the environment and the current folder. On success fills `*information` and returns
// true; on failure sets `*error` to the system's error number (errno, GetLastError) and returns
// false. Any thread.
bool StartProcess(const boost::filesystem::path& executable,
                  const std::string& command_line,
                  ProcessInformation* information,
                  int* error);

// Starts `executable` (a full path) with administrator rights, the user being asked for them:
// ShellExecuteExW with the verb "runas" on Windows, the `pkexec` found on PATH on Linux.
// `parameters` is the argument text (UTF-8), split by the Windows rules. Does not wait for the
// program; on Linux not for the prompt either, on Windows the call returns once the user has
// answered it. False with `*error` set to the system's error number when
// the start fails (on Windows also when the user declines, 1223). Any thread.
bool StartElevatedProcess(const boost::filesystem::path& executable,
                          const std::string& parameters,
                          int* error);

}  // namespace platform

#endif  // PLATFORM_PROCESS_LAUNCH_H_
