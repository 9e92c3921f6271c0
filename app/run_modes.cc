#include "app/run_modes.h"

#include <cstdlib>
#include <ctime>

#include <GLFW/glfw3.h>
#include <curl/curl.h>

#include "app/core/display_scale.h"
#include "app/core/thread_name.h"
#include "diagnostics/log_fancy_header.h"
#include "platform/thread_identity.h"
#include "system/com_initializer.h"
#include "system/firewall.h"

int RunFirewallMode() {
  COMInitializer com;
  com.init();
  OpenFirewall();
  return 0;
}

int RunUpdater(std::string /*branch*/, std::string /*arguments*/) {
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

  // The updater window and its message loop take over here once they exist.

  curl_global_cleanup();
  return 0;
}
