#include "platform/terminal_output.h"

#include <unistd.h>

#include <iostream>

namespace platform {

bool StandardOutputIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

void WriteToTerminal(const std::string& text) {
  std::cout << text << std::flush;
}

}  // namespace platform
