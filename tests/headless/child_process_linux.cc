/*
 * Runs one program as a child of the test through posix_spawn and follows it until its end. The
 * constructor builds the argument list, environment and descriptor actions, then keeps the process
 * id. For terminal output it also starts a thread that drains the terminal's master into the
 * output file. running() and kill() both reap the child, set ended_ and join that thread, so the
 * file is complete once either has seen the end. exitStatus() only decodes what running() stored,
 * so it gives nothing until running() has returned false.
 */
#include "tests/headless/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

extern char** environ;

namespace fs = boost::filesystem;

namespace {

std::vector<std::string> ChildEnvironment(const HeadlessRunSetup& setup) {
  std::vector<std::string> environment = RunVariables(setup);
  for (char** variable = environ; *variable; ++variable) {
    const std::string entry = *variable;
    const std::string name = entry.substr(0, entry.find('='));
    // The setup's variables are already in the list, so an inherited one of the same name is
    // dropped. The "=" in the prefix keeps PATH from matching PATHEXT=x.
    const bool replaced =
        std::any_of(environment.begin(), environment.end(),
                    [&](const std::string& own) { return own.rfind(name + "=", 0) == 0; });
    const bool unset = std::find(setup.unset.begin(), setup.unset.end(), name) != setup.unset.end();
    const bool proxy = std::find(std::begin(kProxyVariables), std::end(kProxyVariables), name) !=
                       std::end(kProxyVariables);
    if (!replaced && !unset && !proxy)
      environment.push_back(entry);
  }
  return environment;
}

// A pseudo-terminal in raw mode: its master, and the path of its other end. -1 on failure.
int OpenTerminal(std::string* path) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0)
    return -1;
  termios mode{};
  if (grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master) ||
      tcgetattr(master, &mode) != 0) {
    close(master);
    return -1;
  }
  // Raw mode turns off output processing, so a "\n" the program writes reaches the file without a
  // "\r" added.
  cfmakeraw(&mode);
  tcsetattr(master, TCSANOW, &mode);
  *path = ptsname(master);
  return master;
}

// Copies what `master` gives into `file` until the terminal's other end has closed; closes it.
void CopyTerminal(int master, const fs::path& file) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0)
      break;  // EIO once nothing has the other end open
    // Reading goes on even if the file could not be opened; otherwise the program would block once
    // the terminal's buffer was full.
    if (out) {
      std::fwrite(buffer, 1, static_cast<size_t>(got), out);
      std::fflush(out);
    }
  }
  if (out)
    std::fclose(out);
  close(master);
}

// Starts `program` under the setup's address-space limit; the process id, or -1. The program
// starts with the default action for SIGPIPE, whatever this process has. For setup.outputTerminal
// `terminal` gets the terminal's master.
pid_t Start(const fs::path& program, const HeadlessRunSetup& setup, int* terminal) {
  std::vector<std::string> argument_copies = {program.string()};
  argument_copies.insert(argument_copies.end(), setup.arguments.begin(), setup.arguments.end());
  fs::path executable = program;
  // With the argument "-q", argv becomes /bin/sh, -c, the script, the program, -q: the shell sees
  // the program as $0 and "-q" as $@.
  if (setup.addressSpaceKiB != 0) {
    // The shell sets the limit and becomes the updater, which keeps its own path.
    argument_copies.insert(
        argument_copies.begin(),
        {"/bin/sh", "-c",
         "ulimit -v " + std::to_string(setup.addressSpaceKiB) + " && exec \"$0\" \"$@\""});
    executable = "/bin/sh";
  }
  // These pointers lead into argument_copies, which must not change from here until the spawn.
  std::vector<char*> argv;
  for (std::string& argument : argument_copies)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment(setup);
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  const std::string errors = setup.outputFile.string() + ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeEnds[2] = {-1, -1};
  if (setup.outputClosed) {
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return -1;
    }
    close(pipeEnds[0]);
    // The copy made on descriptor 1 loses O_CLOEXEC and survives the exec, while the original pipe
    // end does not.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  } else if (setup.outputTerminal) {
    std::string path;
    *terminal = OpenTerminal(&path);
    if (*terminal < 0) {
      posix_spawn_file_actions_destroy(&actions);
      return -1;
    }
    posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_NOCTTY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, setup.outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so without this a write to the closed pipe might
  // only fail with EPIPE instead of ending the program.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (setup.outputClosed)
    close(pipeEnds[1]);
  return spawned == 0 ? child : -1;
}

}  // namespace

ChildProcess::ChildProcess(const fs::path& program, const HeadlessRunSetup& setup) {
  int terminal = -1;
  process_ = Start(program, setup, &terminal);
  started_ = process_ >= 0;
  // Marking a failed start as ended keeps -1 away from waitpid and kill, where it would mean any
  // child and every process that may be signalled.
  ended_ = !started_;
  if (terminal >= 0) {
    if (started_)
      terminalCopy_ = std::thread(CopyTerminal, terminal, setup.outputFile);
    else
      close(terminal);
  }
}

// A std::thread destroyed while joinable terminates the test; kill() joins it unless running()
// already has.
ChildProcess::~ChildProcess() {
  kill();
}

bool ChildProcess::running() {
  // 0 means still running. After a reap, ended_ prevents further calls with an id the system may
  // reuse.
  if (!ended_ && waitpid(static_cast<pid_t>(process_), &status_, WNOHANG) != 0) {
    ended_ = true;
    if (terminalCopy_.joinable())
      terminalCopy_.join();
  }
  return !ended_;
}

void ChildProcess::kill() {
  if (ended_)
    return;
  ::kill(static_cast<pid_t>(process_), SIGKILL);
  waitpid(static_cast<pid_t>(process_), &status_, 0);
  ended_ = killed_ = true;
  if (terminalCopy_.joinable())
    terminalCopy_.join();
}

// A wait status of 0x0300 gives 3; death by a signal, such as SIGPIPE, gives none.
std::optional<int> ChildProcess::exitStatus() const {
  if (!started_ || !ended_ || killed_ || !WIFEXITED(status_))
    return std::nullopt;
  return WEXITSTATUS(status_);
}
