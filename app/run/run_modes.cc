#include "app/run/run_modes.h"

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include "app/core/display_scale.h"
#include "app/core/thread_name.h"
#include "app/run/run_updater_window.h"
#include "diagnostics/log_fancy_header.h"
#include "diagnostics/log_record.h"
#include "platform/display_dpi.h"
#include "platform/headless_settings.h"
#include "platform/terminal_output.h"
#include "platform/thread_identity.h"
#include "system/com_initializer.h"
#include "system/firewall.h"
#include "updater/headless/headless_updater_host.h"

namespace {

// The standard output of a run without a window, when it is a terminal: the screens' texts line by
// line, and below them the download line, rewritten in place. Host thread only.
class TerminalLines {
 public:
  // The line stays below: cleared for the text, then written again as it stood.
  void show(const std::string& text) {
    const std::string status = status_;
    clearStatus();
    platform::WriteToTerminal(text + "\n");
    if (!status.empty())
      this->status(status);
  }
  // An empty text takes the line away.
  void status(const std::string& text) {
    if (text.empty()) {
      clearStatus();
      return;
    }
    // Spaces cover what a longer line before left.
    const size_t cover = status_.size() > text.size() ? status_.size() - text.size() : 0;
    platform::WriteToTerminal("\r" + text + std::string(cover, ' '));
    status_ = text;
  }

 private:
  void clearStatus() {
    if (!status_.empty())
      platform::WriteToTerminal("\r" + std::string(status_.size(), ' ') + "\r");
    status_.clear();
  }

  // The download line as it stands on the terminal; empty when there is none.
  std::string status_;
};

// The run without a window (CORVANTA_HEADLESS=1): the screens' texts go to the standard output,
// the firewall question is answered by CORVANTA_HEADLESS_FIREWALL (no unless it says yes: nothing
// is started with administrator rights unasked), the folder question by CORVANTA_HEADLESS_FOLDER
// (else the first choice offered), and the error screen's text ends the run as closing the window
// would. Returns the exit code of how the run ended.
int RunHeadlessUpdate(std::string branch,
                      std::string arguments,
                      const platform::HeadlessSettings& settings) {
  updater::HeadlessAnswers answers;
  answers.addFirewallRule = settings.addFirewallRule;
  answers.chooseFolder = [folder = settings.folder](const std::vector<std::string>& offered)
      -> std::optional<std::string> { return folder.empty() ? offered.front() : folder; };
  if (platform::StandardOutputIsTerminal()) {
    auto terminal = std::make_shared<TerminalLines>();
    answers.show = [terminal](const std::string& text) { terminal->show(text); };
    answers.showDownloadLine = [terminal](const std::string& text) { terminal->status(text); };
  } else {
    // A file or a pipe gets the texts alone: a line rewritten in place is for a person watching.
    answers.show = [](const std::string& text) { std::cout << text << std::endl; };
  }
  updater::HeadlessUpdaterHost host(std::move(branch), std::move(arguments), std::move(answers));
  switch (host.run().outcome) {
    case updater::HeadlessOutcome::kPlayerStarted:
      return 0;
    case updater::HeadlessOutcome::kPlayerNotStarted:
      return kHeadlessPlayerNotStarted;
    case updater::HeadlessOutcome::kError:
      return kHeadlessUpdateFailed;
    case updater::HeadlessOutcome::kNoFolderChosen:
      return kHeadlessNoFolder;
  }
  return kHeadlessUpdateFailed;
}

}  // namespace

int RunFirewallMode() {
  COMInitializer com;
  com.init();
  OpenFirewall();
  return 0;
}

int RunUpdater(std::string branch, std::string arguments) {
  curl_global_init(CURL_GLOBAL_ALL);
  LogFancyHeader("Corvanta Player");
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  SetThreadName(platform::CurrentThreadId(), "CV Main Thread");

  float scale = 1.0f;
  unsigned dpi = 96;
  ReadDisplayScale(scale, dpi);
  ClampDisplayScale(scale, dpi);
  SetDisplayScale(scale);
  SetDisplayDpi(static_cast<int>(dpi));

  const platform::HeadlessSettings headless = platform::ReadHeadlessSettings();
  for (const std::string& problem : headless.problems)
    LOG_WARNING("RunUpdater") << problem;
  int result = 0;
  if (headless.enabled) {
    // Needs no display: an unattended install may run where there is none. No window library
    // follows the scale's read here, so its connection has nothing to wait for.
    platform::ReleaseDisplayConnection();
    result = RunHeadlessUpdate(std::move(branch), std::move(arguments), headless);
  } else {
    result = RunUpdaterWindow(std::move(branch), std::move(arguments));
    if (result != 0)
      return result;
  }
  curl_global_cleanup();
  return result;
}
