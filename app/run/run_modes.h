#ifndef APP_RUN_RUN_MODES_H_
#define APP_RUN_RUN_MODES_H_

#include <string>

// Both run on the process's first thread and return the process exit code.

// Adds the firewall exceptions for the updater and the player; 0 whatever happens.
int RunFirewallMode();

// The exit codes of a run without a window other than 0 (the player was started), so that an
// unattended install can tell how it ended.
inline constexpr int kHeadlessUpdateFailed = 2;     // ended on the error screen
inline constexpr int kHeadlessNoFolder = 3;         // no install folder could be chosen
inline constexpr int kHeadlessPlayerNotStarted = 4; // installed, but the player did not start

// The updater sequence: HTTP library, log header, random seed, main thread name, display scale,
// then either the run without a window (CORVANTA_HEADLESS=1: platform/headless_settings.h) or the
// window library and the updater window until it closes. With the window: 0 when it closes (the
// player started, "Exit", Escape, the close button), -1 when it cannot be made, and the process
// ends with exit code 1 when the window library cannot start (no display). Without: 0 once the
// player was started, else one of the codes above.
int RunUpdater(std::string branch, std::string arguments);

#endif  // APP_RUN_RUN_MODES_H_
