#include <gtest/gtest.h>

#include "tests/headless/headless_run.h"
#include "tests/support/temp_folder.h"

// The Windows sample player as built (PLAYER_PROGRAM), read once.
const std::string& PlayerProgram() {
  static const std::string program = [] {
    const std::string bytes = ReadFileText(PLAYER_PROGRAM);
    EXPECT_FALSE(bytes.empty()) << "no sample player at " << PLAYER_PROGRAM;
    return bytes;
  }();
  return program;
}
