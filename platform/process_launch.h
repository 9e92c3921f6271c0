#ifndef PLATFORM_PROCESS_LAUNCH_H_
#define PLATFORM_PROCESS_LAUNCH_H_

#include <string>

#include <boost/filesystem/path.hpp>

namespace platform {

// What the caller learns about a started process.
struct ProcessInformation {
  int process_id = 0;
};

// Starts the program at `executable` (a full path) with the arguments that `command_line` gives
// when it is split by the Windows rules, its first element being the program name. The child
// inherits the environment and the current folder but no file descriptor beyond 0, 1 and 2.
// Does not wait for it. On success fills `*information` and returns true; on failure sets
// `*error` to the errno value and returns false. Any thread.
bool StartProcess(const boost::filesystem::path& executable,
                  const std::string& command_line,
                  ProcessInformation* information,
                  int* error);

// Starts `executable` (a full path) with administrator rights, through the `pkexec` found on
// PATH, which asks the user to authenticate. `parameters` is the argument text, split by the
// Windows rules. Does not wait, neither for the prompt nor for the program. False with `*error`
// set to the errno value when pkexec itself cannot be started. Any thread.
bool StartElevatedProcess(const boost::filesystem::path& executable,
                          const std::string& parameters,
                          int* error);

}  // namespace platform

#endif  // PLATFORM_PROCESS_LAUNCH_H_
