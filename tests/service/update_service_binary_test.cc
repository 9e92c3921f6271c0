// The executable as an operator runs it: its exit codes, its first line, and a clean stop on
// SIGTERM.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/service_harness.h"

// Spawns the service binary as a child process and judges it from outside, by its first output
// line, its HTTPS answers and its exit status. ServiceProcess owns the child and the read end of
// its output pipe. With port 0 the address is known only from the first line, so readLine has to
// come before any request, and finish comes last because it reaps the child.
extern char** environ;

namespace {

// A started copy of the service with its standard output on a pipe.
class ServiceProcess {
 public:
  explicit ServiceProcess(const std::vector<std::string>& arguments) {
    int fds[2];
    if (::pipe(fds) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // The child has no use for the read end; only the parent reads.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> all = {CORVANTA_SERVICE_BINARY};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of `all`, which must therefore be complete before this
    // loop and stay alive until posix_spawn returns.
    std::vector<char*> argv;
    for (std::string& argument : all)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    // The parent's write end is closed too. If it stayed open, readLine would wait forever on a
    // child that exits without printing.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = ::fdopen(fds[0], "r");
  }
  // Covers a test that returns early, as a failed ASSERT does, before finish has collected the
  // child.
  ~ServiceProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_)
      std::fclose(out_);
  }

  // Blocks until a line or the end of the output arrives. A blank line and the end of the output
  // both give an empty string.
  std::string readLine() {
    char line[1024] = {};
    if (!out_ || !std::fgets(line, sizeof(line), out_))
      return std::string();
    std::string text(line);
    if (!text.empty() && text.back() == '\n')
      text.pop_back();
    return text;
  }

  // Sends `signal` (unless 0) and returns the exit status, or -1 when it did not exit normally.
  int finish(int signal) {
    if (signal)
      ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Once reaped, the number may be given to another process, so the destructor must not signal
    // it.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

class UpdateServiceBinaryTest : public ServiceTest {};

TEST_F(UpdateServiceBinaryTest, ServesUntilTerminated) {
  writeRelease("player-win/release/lib/Corvanta.exe", "player");
  const TestCertificates& certificates = SharedTestCertificates();
  ServiceProcess process({"--listen", "127.0.0.1:0", "--releases", releasesRoot(), "--cert",
                          certificates.cert, "--key", certificates.key, "--mirror",
                          "https://mirror.example"});
  const std::string line = process.readLine();
  const std::string marker = " at https://127.0.0.1:";
  const size_t at = line.find(marker);
  ASSERT_NE(at, std::string::npos) << line;
  const std::string base = line.substr(at + 4);

  const HttpAnswer servers = CurlGet(base + "/api/v1/update_servers_list.json");
  EXPECT_EQ(servers.status, 200);
  EXPECT_EQ(servers.body, R"({"status":1,"response":{"servers":["https://mirror.example"]}})");
  const HttpAnswer file = CurlGet(base + "/files/player-win/release/lib/Corvanta.exe");
  EXPECT_EQ(file.body, "player");

  // Exit status 0 means the service ended by itself after the signal; death by SIGTERM would give
  // -1.
  EXPECT_EQ(process.finish(SIGTERM), 0);
}

TEST_F(UpdateServiceBinaryTest, ExitCodesTellWhatWentWrong) {
  const TestCertificates& certificates = SharedTestCertificates();
  // finish(0) sends nothing and waits for the process to end by itself. Below, 2 stands for a
  // refused command line and 1 for arguments that parse but cannot be used.
  EXPECT_EQ(ServiceProcess({"--help"}).finish(0), 0);
  EXPECT_EQ(ServiceProcess({"--releases", releasesRoot()}).finish(0), 2);
  EXPECT_EQ(ServiceProcess({"--releases", releasesRoot() + "/missing", "--cert", certificates.cert,
                            "--key", certificates.key})
                .finish(0),
            1);
  // The key does not belong to the certificate.
  EXPECT_EQ(ServiceProcess({"--releases", releasesRoot(), "--cert", certificates.cert, "--key",
                            certificates.ca})
                .finish(0),
            1);
}

}  // namespace
