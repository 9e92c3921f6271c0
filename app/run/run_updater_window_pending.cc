// The updater window in a build without the window libraries (CORVANTA_WINDOWS_WINDOW_PENDING,
// which removes this file when lifted): the window cannot be made. Runs without a window
// (CORVANTA_HEADLESS=1) do not come here.

#include "app/run/run_updater_window.h"

#include "diagnostics/log_record.h"

int RunUpdaterWindow(std::string, std::string) {
  LOG_ERROR("RunUpdater") << "the window could not be made: this build has no window; run it "
                             "with CORVANTA_HEADLESS=1";
  return -1;
}
