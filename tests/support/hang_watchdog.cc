// Linked into every test program: when the program is still running after
// CORVANTA_TEST_HANG_SECONDS (default 120, 0 = off), prints the stacks of all its threads with gdb
// to stderr, so that a test that hangs shows where before CTest's time-out ends it. Nothing else
// is done: the time-out itself stays CTest's.
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace {

constexpr int kDefaultHangSeconds = 120;

int HangSeconds() {
  const char* text = std::getenv("CORVANTA_TEST_HANG_SECONDS");
  if (!text || !*text)
    return kDefaultHangSeconds;
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  return (*end == '\0' && seconds >= 0 && seconds < 86400) ? static_cast<int>(seconds)
                                                           : kDefaultHangSeconds;
}

void PrintAllStacks(int seconds) {
  std::fprintf(stderr, "hang watchdog: still running after %d s; the stacks of every thread:\n",
               seconds);
  std::fflush(stderr);
  // gdb need not be this process's parent to attach where ptrace is restricted to descendants.
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  const std::string pid = std::to_string(getpid());
  const char* argv[] = {
      "timeout", "60", "gdb", "-nx", "-batch", "-p", pid.c_str(), "-ex", "thread apply all bt",
      nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t child = 0;
  if (posix_spawnp(&child, "timeout", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
    int status = 0;
    waitpid(child, &status, 0);
  } else {
    std::fprintf(stderr, "hang watchdog: could not start gdb\n");
  }
  posix_spawn_file_actions_destroy(&actions);
}

// Started before main; detached, so that it neither holds up nor outlives the program's exit.
struct HangWatchdog {
  HangWatchdog() {
    const int seconds = HangSeconds();
    if (seconds == 0)
      return;
    std::thread([seconds] {
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      PrintAllStacks(seconds);
    }).detach();
  }
};

const HangWatchdog watchdog;

}  // namespace
