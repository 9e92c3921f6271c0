// Linked into every Windows test program: paths convert with UTF-8 from the start, as they do in
// the launcher (platform::UseUtf8PathText at its entry), so that the tests build and compare paths
// as the code under test does. Runs before main, while the process has one thread.

#include "platform/path_text.h"

namespace {

const bool kUtf8PathText = [] {
  platform::UseUtf8PathText();
  return true;
}();

}  // namespace
