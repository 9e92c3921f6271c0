#ifndef APP_RUN_RUN_MODES_H_
#define APP_RUN_RUN_MODES_H_

#include <string>

// Both run on the process's first thread and return the process exit code.

// Adds the firewall exceptions for the updater and the player; 0 whatever happens.
int RunFirewallMode();

// The updater sequence: HTTP library, log header, random seed, main thread name, display scale,
// then either the run without a window (CORVANTA_HEADLESS=1: platform/headless_settings.h) or the
// window library and the updater window until it closes. 0 after either; -1 when the window cannot
// be made. Ends the process with exit code 1 when the window library cannot start (no display).
int RunUpdater(std::string branch, std::string arguments);

#endif  // APP_RUN_RUN_MODES_H_
