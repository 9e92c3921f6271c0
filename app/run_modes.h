#ifndef APP_RUN_MODES_H_
#define APP_RUN_MODES_H_

#include <string>

// Both run on the process's first thread and return the process exit code.

// Adds the firewall exceptions for the updater and the player; 0 whatever happens.
int RunFirewallMode();

// The updater sequence: HTTP library, log header, random seed, main thread name, display scale,
// window library, then the window. Ends the process with exit code 1 when the window library
// cannot start.
int RunUpdater(std::string branch, std::string arguments);

#endif  // APP_RUN_MODES_H_
