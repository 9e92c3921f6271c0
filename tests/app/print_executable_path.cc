// Prints what GetExecutablePath gives, for the long-path test.
#include <cstdio>

#include "app/core/folders.h"

int main() {
  std::printf("%s", GetExecutablePath().c_str());
  return 0;
}
