#include "tests/headless/headless_run.h"

namespace {

// Records its program path and its arguments, one a line, whole (renamed into place when done).
constexpr char kPlayerScript[] =
    "#!/bin/sh\n"
    "# Stand-in player: records its program path and its arguments, one a line.\n"
    "record=$CORVANTA_PLAYER_RECORD\n"
    "{ printf '%s\\n' \"$0\"; for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done; }"
    " > \"$record.part\" && mv \"$record.part\" \"$record\"\n";

}  // namespace

const std::string& PlayerProgram() {
  static const std::string program = kPlayerScript;
  return program;
}
