#ifndef TESTS_HEADLESS_HEADLESS_RUN_H_
#define TESTS_HEADLESS_HEADLESS_RUN_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "tests/support/closed_port.h"

class ChildProcess;

// The name of the updater's copy in its program folder.
#if defined(_WIN32)
inline constexpr char kUpdaterFileName[] = "corvanta-updater.exe";
#else
inline constexpr char kUpdaterFileName[] = "corvanta-updater";
#endif

// How one run of the updater executable is set up.
struct HeadlessRunSetup {
  // The folder the updater copy runs from (its program folder); created when missing.
  boost::filesystem::path programFolder;
  std::vector<std::string> arguments;
  // "NAME=value" entries put into the inherited environment (replacing a variable of that name).
  std::vector<std::string> environment;
  // Names taken out of the inherited environment.
  std::vector<std::string> unset;
  // The folder the updater loads its modules from (CORVANTA_MODULE_FOLDER): by default the build's
  // reference logging module, since the program folder holds no "lib" (which would make it a
  // portable install). Empty: the setting is not given, and the program's own folders count.
  boost::filesystem::path moduleFolder = LOGGING_MODULE_DIR;
  // Where the logging module writes (CORVANTA_LOG_FILE) and the updater's output goes.
  boost::filesystem::path logFile;
  boost::filesystem::path outputFile;
  // The updater's output goes instead into a pipe whose reader has gone before the run starts,
  // as when it is piped into a command that ends early; outputFile then stays empty.
  bool outputClosed = false;
  // The updater's output goes instead to a terminal (a pseudo-terminal in raw mode, so that what
  // it writes arrives as written), copied into outputFile as it comes. Linux only.
  bool outputTerminal = false;
  // The file the stand-in player writes (CORVANTA_PLAYER_RECORD).
  boost::filesystem::path playerRecord;
  // When set, polled while the updater runs; once it returns true the updater is killed (SIGKILL,
  // TerminateProcess), as a user's machine might end it mid-update.
  std::function<bool()> killWhen;
  // When not 0, the updater runs under this limit of address space in KiB (as `ulimit -v`). Linux
  // only: Windows has no such limit.
  uint64_t addressSpaceKiB = 0;
};

// What a run left behind, as a user would see it.
struct HeadlessRun {
  // The exit status; -1000 when the program could not be run, was killed or did not end in time.
  int exitCode = -1000;
  // Whether it was killed because setup.killWhen said so.
  bool killed = false;
  // The lines the updater printed (the screens' texts).
  std::vector<std::string> output;
  // The log records shortened to "<kind> <function>: <message>".
  std::vector<std::string> log;
  // What the player recorded: its program path, then each argument. Empty when no player was
  // started (the log holds no successful start).
  std::optional<std::vector<std::string>> player;

  bool printed(const std::string& line) const;
  // Whether `first` was printed, and later `second`.
  bool printedInOrder(const std::string& first, const std::string& second) const;
  // Whether a record contains `text`.
  bool logged(const std::string& text) const;
  // The number of records that contain `text`.
  size_t loggedCount(const std::string& text) const;
  // The number of records that end with `text`.
  size_t loggedEndingCount(const std::string& text) const;
};

// A copy of the updater executable running: placed in setup.programFolder as kUpdaterFileName (a
// copy, not a link: the program folder is where the executable lies) and started with the modules
// of setup.moduleFolder. Proxy variables are taken out of the environment. The test's thread.
class UpdaterProcess {
 public:
  explicit UpdaterProcess(const HeadlessRunSetup& setup);
  // Kills the process if it still runs.
  ~UpdaterProcess();

  UpdaterProcess(const UpdaterProcess&) = delete;
  UpdaterProcess& operator=(const UpdaterProcess&) = delete;

  // False once it has ended (or could not start).
  bool running();
  // The log records so far, shortened as in HeadlessRun::log.
  std::vector<std::string> log() const;
  // Waits for the end (killing the process after 90 s) and collects what it left. When the log
  // reports a started player, waits for its record.
  HeadlessRun finish();

 private:
  const HeadlessRunSetup setup_;
  std::unique_ptr<ChildProcess> process_;
};

// Runs the updater to its end as UpdaterProcess does.
HeadlessRun RunHeadlessUpdater(const HeadlessRunSetup& setup);

// The bytes of the player the tests' releases install as lib/Corvanta.exe. It writes its program
// path and its arguments, one a line, to $CORVANTA_PLAYER_RECORD, whole (renaming a finished file
// into place). Linux: a shell script; Windows: the sample player (tools/sample-player).
const std::string& PlayerProgram();

#endif  // TESTS_HEADLESS_HEADLESS_RUN_H_
