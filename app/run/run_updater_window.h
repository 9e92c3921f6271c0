#ifndef APP_RUN_RUN_UPDATER_WINDOW_H_
#define APP_RUN_RUN_UPDATER_WINDOW_H_

#include <string>

// The window's part of the updater sequence, on the process's first thread: the window library is
// started (the process ends with exit code 1 when it cannot be), the updater window is made, given
// the run's branch and arguments before its first task starts, initialised, run until it closes
// and destroyed. 0 when it has closed, -1 when it cannot be made.
int RunUpdaterWindow(std::string branch, std::string arguments);

#endif  // APP_RUN_RUN_UPDATER_WINDOW_H_
