/*
 * Runs the update service as a host process beside a test under Wine. start() turns the
 * configuration into a shell command, launches it with its pid and output written to files in this
 * object's folder, and polls the output until the serving line gives the port. Those two files are
 * the only link to the process, so the destructor reads the pid back from its file to stop it.
 */
#include "tests/support/host_service_win.h"

#include <chrono>
#include <thread>

#include <boost/filesystem/operations.hpp>

#include "tests/support/host_shell_win.h"

namespace fs = boost::filesystem;

namespace {

// A service left behind by a test process that died ends by itself after this long.
constexpr int kLongestLifeSeconds = 900;
constexpr char kServingMark[] = "corvanta-update-service: serving ";

std::string Option(const std::string& name, const std::string& value) {
  return " --" + name + " " + ShellQuoted(value);
}

}  // namespace

HostService::HostService(ServiceConfig config) : config_(std::move(config)) {}

HostService::~HostService() {
  if (!started_)
    return;
  const std::string pid = ReadFileText(folder_.path() / "pid");
  // `timeout` passes the signal on to the service.
  if (!pid.empty())
    RunHostShell("kill " + pid);
}

bool HostService::start(std::string* error) {
  const std::string output = HostPathOf(folder_.path() / "output");
  const std::string pid = HostPathOf(folder_.path() / "pid");
  // HostPathOf() gives an empty path outside Wine, so this one check comes before anything is
  // launched.
  if (output.empty()) {
    *error = "not under Wine: the host's update service cannot be run";
    return false;
  }
  std::string command = "exec timeout " + std::to_string(kLongestLifeSeconds) + " " +
                        ShellQuoted(CORVANTA_HOST_SERVICE);
  command += Option("listen", config_.listen_host + ":" + std::to_string(config_.listen_port));
  command += Option("releases", HostPathOf(config_.releases));
  command += Option("cert", HostPathOf(config_.cert));
  command += Option("key", HostPathOf(config_.key));
  if (!config_.public_url.empty())
    command += Option("public-url", config_.public_url);
  for (const std::string& mirror : config_.mirrors)
    command += Option("mirror", mirror);
  if (!config_.files_url.empty())
    command += Option("files-url", config_.files_url);
  command += Option("timeout", std::to_string(config_.timeout_seconds));
  if (config_.threads > 0)
    command += Option("threads", std::to_string(config_.threads));
  // The pid written is the one `exec` keeps: timeout's, which ends the service with it.
  if (!StartHostShell("echo $$ > " + ShellQuoted(pid) + "; " + command + " > " +
                      ShellQuoted(output) + " 2>&1")) {
    *error = "the host shell could not be started";
    return false;
  }
  // Set before waiting, so that the destructor also stops a service that was launched but never
  // reported that it serves.
  started_ = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const std::string text = ReadFileText(folder_.path() / "output");
    const size_t serving = text.find(kServingMark);
    // When the mark is absent, searching from npos finds nothing either. Waiting for the line's
    // end keeps a half-written port from being read, such as 80 out of 8080.
    const size_t line_end = text.find('\n', serving);
    if (serving != std::string::npos && line_end != std::string::npos) {
      // "... at https://127.0.0.1:PORT" ends the line.
      const size_t colon = text.rfind(':', line_end);
      port_ = static_cast<uint16_t>(std::atoi(text.substr(colon + 1, line_end - colon - 1).c_str()));
      if (port_ == 0)
        *error = "no port in: " + text;
      return port_ != 0;
    }
    // Any other line of the service is the reason it ended.
    if ((serving == std::string::npos && text.find("corvanta-update-service: ") != std::string::npos) ||
        std::chrono::steady_clock::now() > deadline) {
      *error = "the update service did not start: " + text;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
