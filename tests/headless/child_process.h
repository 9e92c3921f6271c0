#ifndef TESTS_HEADLESS_CHILD_PROCESS_H_
#define TESTS_HEADLESS_CHILD_PROCESS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "tests/headless/headless_run.h"

// The system's part of a run of the updater copy (child_process_linux.cc, child_process_win.cc):
// its start with the run's environment and output files, its end, and its exit status. The test's
// thread.
class ChildProcess {
 public:
  // Starts `program` with setup.arguments. Its standard output goes to setup.outputFile, or to a
  // pipe whose reader has gone when setup.outputClosed; its standard error to setup.outputFile with
  // ".stderr" added. The environment is this process's with RunVariables(setup) and the search
  // path for the reference logging module set, and without setup.unset and the proxy variables.
  ChildProcess(const boost::filesystem::path& program, const HeadlessRunSetup& setup);
  // Kills the program if it still runs.
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return started_; }
  // False once it has ended (or did not start).
  bool running();
  // Ends it at once if it still runs, and waits until it has.
  void kill();
  // The exit status of a program that ended by itself; none when it did not start, still runs or
  // was killed.
  std::optional<int> exitStatus() const;

 private:
  // Linux: the process id; Windows: the process handle.
  intptr_t process_ = -1;
  bool started_ = false;
  bool ended_ = false;
  bool killed_ = false;
  // Linux: waitpid's status; Windows: GetExitCodeProcess's code.
  int status_ = 0;
  // Linux, for setup.outputTerminal: copies what the terminal shows into the output file until
  // the program has closed it; joined once the program has ended.
  std::thread terminalCopy_;
};

// The variables every run sets, as "NAME=value": the setup's own, then where the logging module
// writes and where the player records.
std::vector<std::string> RunVariables(const HeadlessRunSetup& setup);

// The proxy variables, which a run never inherits: the updater must reach 127.0.0.1 directly.
inline constexpr const char* kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "http_proxy",
                                                  "HTTP_PROXY",  "all_proxy",   "ALL_PROXY",
                                                  "no_proxy",    "NO_PROXY"};

#endif  // TESTS_HEADLESS_CHILD_PROCESS_H_
