/*
 * Sets the process-wide action for SIGPIPE to ignore, with no flags.
 */
#include "platform/broken_pipe.h"

#include <signal.h>

namespace platform {

void IgnoreBrokenPipeSignal() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace platform
