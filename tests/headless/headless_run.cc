/*
 * Runs a copy of the updater as a child process and gathers its exit code, output, log and the
 * record left by the player it started. The UpdaterProcess constructor copies the binary and
 * starts it; finish() polls until it ends or has to be killed, then reads the files into a
 * HeadlessRun. running(), finish() and the destructor share pid_, status_ and ended_, and ended_
 * keeps a child that was already reaped from being signalled or waited for again.
 * RunHeadlessUpdater does the whole sequence in one call.
 */
#include "tests/headless/headless_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <boost/filesystem/operations.hpp>

#include "tests/support/temp_folder.h"
#include "tests/support/record_summary.h"

extern char** environ;

namespace fs = boost::filesystem;

// The record is written under a ".part" name and then renamed, so finish(), which waits for the
// final name to appear, cannot read half a record. A player started without arguments leaves one
// line, its own path.
const char kPlayerScript[] =
    "#!/bin/sh\n"
    "# Stand-in player: records its program path and its arguments, one a line.\n"
    "record=$CORVANTA_PLAYER_RECORD\n"
    "{ printf '%s\\n' \"$0\"; for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done; }"
    " > \"$record.part\" && mv \"$record.part\" \"$record\"\n";

namespace {

constexpr std::chrono::seconds kRunLimit{90};
constexpr std::chrono::seconds kPlayerLimit{10};
// Finding this in the log is what makes finish() wait for a player record; without it a run
// returns at once with no player.
constexpr char kStartedRecord[] = "I createHProcess: startup result 1";

// A final newline adds no empty line, but empty lines in between are kept: "a\n\nb" gives "a", ""
// and "b", "a\n" gives just "a", and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size())
    lines.push_back(text.substr(start));
  return lines;
}

std::string ReadIfPresent(const fs::path& path) {
  boost::system::error_code error;
  return fs::exists(path, error) ? ReadFileText(path) : std::string();
}

// libcurl takes its proxy from such variables, and one inherited from the machine could divert
// requests meant for the local test servers.
bool IsProxyVariable(const std::string& name) {
  static const char* const kNames[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY",
                                       "all_proxy",   "ALL_PROXY",   "no_proxy",   "NO_PROXY"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// The setup's entries come first, and an inherited variable is added if its name is not already
// there, not in `unset` and no proxy variable. `unset` and the proxy rule do not touch entries
// that the setup itself supplies.
std::vector<std::string> ChildEnvironment(const HeadlessRunSetup& setup) {
  std::vector<std::string> environment = setup.environment;
  environment.push_back("CORVANTA_LOG_FILE=" + setup.logFile.string());
  environment.push_back("CORVANTA_PLAYER_RECORD=" + setup.playerRecord.string());
  environment.push_back(std::string("LD_LIBRARY_PATH=") + LOGGING_MODULE_DIR);
  for (char** variable = environ; *variable; ++variable) {
    const std::string entry = *variable;
    const std::string name = entry.substr(0, entry.find('='));
    // The "=" makes this a match of whole names: an inherited CORVANTA_LOG would not be taken for
    // CORVANTA_LOG_FILE.
    const bool replaced =
        std::any_of(environment.begin(), environment.end(),
                    [&](const std::string& own) { return own.rfind(name + "=", 0) == 0; });
    const bool unset = std::find(setup.unset.begin(), setup.unset.end(), name) != setup.unset.end();
    if (!replaced && !unset && !IsProxyVariable(name))
      environment.push_back(entry);
  }
  return environment;
}

// Starts `program` with output to `outputFile`, or to a pipe nobody reads when the setup's
// `outputClosed` (standard error beside outputFile), under the setup's address-space limit; the
// process id, or -1. The program starts with the default action for SIGPIPE, whatever this
// process has.
int Start(const fs::path& program,
          const HeadlessRunSetup& setup,
          std::vector<std::string> environment,
          const fs::path& outputFile) {
  std::vector<std::string> argument_copies = {program.string()};
  argument_copies.insert(argument_copies.end(), setup.arguments.begin(), setup.arguments.end());
  fs::path executable = program;
  // After the script, sh takes the program path as $0 and the rest as "$@". exec keeps the process
  // id, so kill and waitpid still reach the updater. If ulimit fails, the updater is not started.
  if (setup.addressSpaceKiB != 0) {
    // The shell sets the limit and becomes the updater, which keeps its own path.
    argument_copies.insert(
        argument_copies.begin(),
        {"/bin/sh", "-c",
         "ulimit -v " + std::to_string(setup.addressSpaceKiB) + " && exec \"$0\" \"$@\""});
    executable = "/bin/sh";
  }
  // The pointers refer to the strings inside argument_copies, so they are taken once that vector
  // is complete: growing it later could move the strings.
  std::vector<char*> argv;
  for (std::string& argument : argument_copies)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  const std::string errors = outputFile.string() + ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeEnds[2] = {-1, -1};
  if (setup.outputClosed) {
    // O_CLOEXEC keeps the original descriptors out of the program; the duplicate made on
    // descriptor 1 does not carry the flag and stays open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return -1;
    }
    // With the read end closed before the start, the pipe has no reader from the program's first
    // write on.
    close(pipeEnds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // An ignored signal stays ignored across exec, so SIGPIPE is reset explicitly in case the test
  // process ignores it.
  sigset_t defaults;
  sigemptyset(&defaults);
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
  // posix_spawn returns an error number rather than -1, so anything but 0 means that no child was
  // started.
  return spawned == 0 ? child : -1;
}

}  // namespace

bool HeadlessRun::printed(const std::string& line) const {
  return std::find(output.begin(), output.end(), line) != output.end();
}

// The search for `second` begins after the first line equal to `first`, so passing the same text
// twice asks for two such lines.
bool HeadlessRun::printedInOrder(const std::string& first, const std::string& second) const {
  const auto at = std::find(output.begin(), output.end(), first);
  return at != output.end() && std::find(at + 1, output.end(), second) != output.end();
}

bool HeadlessRun::logged(const std::string& text) const {
  return loggedCount(text) > 0;
}

size_t HeadlessRun::loggedCount(const std::string& text) const {
  return std::count_if(log.begin(), log.end(), [&](const std::string& record) {
    return record.find(text) != std::string::npos;
  });
}

size_t HeadlessRun::loggedEndingCount(const std::string& text) const {
  return std::count_if(log.begin(), log.end(), [&](const std::string& record) {
    // The size check comes first because the subtraction would wrap around for a record shorter
    // than `text`. Matching the end tells a bare URL from the same URL followed by a path or
    // query.
    return record.size() >= text.size() &&
           record.compare(record.size() - text.size(), text.size(), text) == 0;
  });
}

UpdaterProcess::UpdaterProcess(const HeadlessRunSetup& setup) : setup_(setup) {
  fs::create_directories(setup.programFolder);
  const fs::path program = setup.programFolder / "corvanta-updater";
  // An updater left in the folder by an earlier run is overwritten, so each run starts from the
  // built binary.
  fs::copy_file(UPDATER_BINARY, program, fs::copy_options::overwrite_existing);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exe |
                               fs::perms::others_read | fs::perms::others_exe);
  pid_ = Start(program, setup, ChildEnvironment(setup), setup.outputFile);
  // A failed start counts as ended, so pid_ -1 never reaches kill(), where it would address every
  // process the test may signal.
  ended_ = pid_ < 0;
}

UpdaterProcess::~UpdaterProcess() {
  if (!ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
}

bool UpdaterProcess::running() {
  // waitpid gives 0 while the child runs. Its process id means the child has ended, with status_
  // filled in, and -1 is an error; both count as ended, so the polling cannot go on for ever.
  if (!ended_ && waitpid(pid_, &status_, WNOHANG) != 0)
    ended_ = true;
  return !ended_;
}

// Reads the file anew at each call, so it can follow a run that is still going; before the log
// exists the result is built from no lines.
std::vector<std::string> UpdaterProcess::log() const {
  return SummarizeRecords(Lines(ReadIfPresent(setup_.logFile)));
}

HeadlessRun UpdaterProcess::finish() {
  HeadlessRun run;
  if (pid_ < 0)
    return run;
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  bool killed = false;
  while (running()) {
    // killWhen is tested before the call because calling an empty std::function throws. It is
    // asked about every 10 ms while the child runs.
    const bool asked = setup_.killWhen && setup_.killWhen();
    if (asked || std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      ended_ = killed = true;
      // Tells a kill the test asked for from one at the time limit, which leaves this false.
      run.killed = asked;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A child ended by a signal has no exit code, so run.exitCode then keeps its default.
  if (!killed && WIFEXITED(status_))
    run.exitCode = WEXITSTATUS(status_);
  const HeadlessRunSetup& setup = setup_;
  run.output = Lines(ReadIfPresent(setup.outputFile));
  run.log = SummarizeRecords(Lines(ReadIfPresent(setup.logFile)));

  if (run.logged(kStartedRecord)) {
    // The player runs on after the updater has ended; its record comes when it is done.
    const auto playerDeadline = std::chrono::steady_clock::now() + kPlayerLimit;
    boost::system::error_code error;
    while (!fs::exists(setup.playerRecord, error) &&
           std::chrono::steady_clock::now() < playerDeadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait may also have ended at its deadline; run.player then stays empty, though the log
    // says a player was started.
    if (fs::exists(setup.playerRecord, error))
      run.player = Lines(ReadFileText(setup.playerRecord));
  }
  return run;
}

HeadlessRun RunHeadlessUpdater(const HeadlessRunSetup& setup) {
  // The temporary lives until finish() has returned, so its destructor finds the child already
  // ended.
  return UpdaterProcess(setup).finish();
}
