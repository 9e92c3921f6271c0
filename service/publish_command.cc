/*
 * Runs a publish from the command line: it parses the arguments, lets SIGINT and SIGTERM set a
 * flag, and hands the configuration and that flag to a Publisher. The flag is the only link
 * between the signal handler and the publisher, which polls it between its steps. The outcome then
 * decides what is printed and which exit status is returned.
 */
#include "service/publish_command.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#include "service/publisher.h"

namespace {

// Atomic because the signal handler writes it while the publisher's threads read it. The handler
// does nothing else, as little is allowed inside one.
std::atomic<bool> g_stop_requested{false};

void RequestStop(int) {
  g_stop_requested = true;
}

std::string Mebibytes(uint64_t bytes) {
  char text[32];
  // 1 << 20 is 1048576, so 1572864 bytes give "1.5 MiB".
  std::snprintf(text, sizeof(text), "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

}  // namespace

int RunPublishCommand(const std::vector<std::string>& arguments) {
  PublishConfig config;
  std::string error;
  if (!ParsePublishArguments(arguments, &config, &error)) {
    std::fprintf(stderr, "corvanta-update-service publish: %s\n\n%s", error.c_str(),
                 PublishUsage().c_str());
    return 2;
  }
  if (config.help) {
    std::fputs(PublishUsage().c_str(), stdout);
    return 0;
  }
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  // The flags are zero, without SA_RESTART, so a signal can make a blocking call return early with
  // EINTR. The publisher's read, write and waitpid loops try again in that case.
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  Publisher publisher(config, &g_stop_requested);
  publisher.setProgress([](const std::string& line) {
    std::printf("publish: %s\n", line.c_str());
    std::fflush(stdout);
  });
  PublishReport report;
  const PublishOutcome outcome = publisher.run(&report, &error);
  switch (outcome) {
    case PublishOutcome::kPublished:
    case PublishOutcome::kAlreadyCurrent:
      std::printf(
          "publish: %s/%s version %s: %llu files (%s), %llu newly stored (%s); %llu compressions "
          "made; %llu compressed copies and %llu patches offered\n",
          config.product.c_str(), config.branch.c_str(), report.version.c_str(),
          static_cast<unsigned long long>(report.files), Mebibytes(report.bytes).c_str(),
          static_cast<unsigned long long>(report.files_stored),
          Mebibytes(report.bytes_stored).c_str(),
          static_cast<unsigned long long>(report.frames_made),
          static_cast<unsigned long long>(report.compressed_copies),
          static_cast<unsigned long long>(report.patches));
      if (!report.signed_sha256.empty())
        std::printf("publish: signed with sequence %llu (signed metadata %s)\n",
                    static_cast<unsigned long long>(report.sequence), report.signed_sha256.c_str());
      if (report.collected) {
        std::printf("publish: store: %llu objects (%s) kept, %llu unused ones (%s) removed\n",
                    static_cast<unsigned long long>(report.garbage.objects_kept),
                    Mebibytes(report.garbage.bytes_kept).c_str(),
                    static_cast<unsigned long long>(report.garbage.objects_removed),
                    Mebibytes(report.garbage.bytes_removed).c_str());
      } else {
        std::printf("publish: another publish is running: unused objects stay until a later one\n");
      }
      return 0;
    case PublishOutcome::kBusy:
      std::fprintf(stderr, "corvanta-update-service publish: %s\n", error.c_str());
      return 3;
    case PublishOutcome::kStopped:
      // A --before-switch command that fails brings its own text from run. A requested stop brings
      // none, so this general one is filled in.
      if (error.empty())
        error = "stopped before the switch; " + config.product + "/" + config.branch +
                " serves what it served before";
      std::fprintf(stderr, "corvanta-update-service publish: %s\n", error.c_str());
      return 1;
    case PublishOutcome::kFailed:
      std::fprintf(stderr, "corvanta-update-service publish: %s\n", error.c_str());
      return 1;
  }
  // Reached only if outcome holds none of the named values.
  return 1;
}
