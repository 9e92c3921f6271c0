#include "app/run_modes.h"

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include <GLFW/glfw3.h>
#include <curl/curl.h>

#include "app/core/display_scale.h"
#include "app/core/thread_name.h"
#include "diagnostics/log_fancy_header.h"
#include "platform/thread_identity.h"
#include "system/com_initializer.h"
#include "system/firewall.h"
#include "updater/headless/headless_updater_host.h"

namespace {

// Until the updater window exists, the run goes on without one: the screens' texts go to the
// standard output, the firewall question is answered "No" (nothing is started with administrator
// rights unasked), the folder question with the first offered choice ("Install" when it is
// offered), and the error screen's text ends the run as closing the window would.
void RunHeadlessUpdate(std::string branch, std::string arguments) {
  updater::HeadlessAnswers answers;
  answers.addFirewallRule = false;
  answers.chooseFolder = [](const std::vector<std::string>& offered) -> std::optional<std::string> {
    return offered.front();
  };
  answers.show = [](const std::string& text) { std::cout << text << std::endl; };
  updater::HeadlessUpdaterHost host(std::move(branch), std::move(arguments), std::move(answers));
  host.run();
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

  if (!glfwInit())
    std::exit(1);

  RunHeadlessUpdate(std::move(branch), std::move(arguments));

  curl_global_cleanup();
  return 0;
}
