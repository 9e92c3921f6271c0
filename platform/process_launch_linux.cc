#include "platform/process_launch.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <vector>

#include "platform/command_line_split.h"

extern char** environ;

namespace platform {

namespace {

// posix_spawn's settings for a child that starts clean: no inherited descriptors beyond the
// standard three (nothing of ours, such as a socket, leaks into it), no blocked signals and the
// default SIGPIPE action, whatever the spawning thread had.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

std::vector<char*> ArgvOf(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

bool StartProcess(const boost::filesystem::path& executable,
                  const std::string& command_line,
                  ProcessInformation* information,
                  int* error) {
  // The program-name rule always gives a first element, so argv[0] is the quoted file name.
  std::vector<std::string> arguments =
      SplitWindowsCommandLine(command_line, /*first_is_program_name=*/true);
  std::vector<char*> argv = ArgvOf(arguments);
  SpawnSettings settings;
  pid_t child = 0;
  const int result = posix_spawn(&child, executable.c_str(), settings.actions(),
                                 settings.attributes(), argv.data(), environ);
  if (result != 0) {
    *error = result;
    return false;
  }
  information->process_id = child;
  return true;
}

bool StartElevatedProcess(const boost::filesystem::path& executable,
                          const std::string& parameters,
                          int* error) {
  std::vector<std::string> arguments = {"pkexec", executable.string()};
  for (std::string& argument : SplitWindowsCommandLine(parameters, /*first_is_program_name=*/false))
    arguments.push_back(std::move(argument));
  std::vector<char*> argv = ArgvOf(arguments);
  SpawnSettings settings;
  pid_t child = 0;
  const int result = posix_spawnp(&child, "pkexec", settings.actions(), settings.attributes(),
                                  argv.data(), environ);
  if (result != 0) {
    *error = result;
    return false;
  }
  return true;
}

}  // namespace platform
