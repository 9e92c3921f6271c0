#include "platform/broken_pipe.h"

namespace platform {

// Windows has no such signal: a write to a pipe whose reader has gone already fails with an error
// (ERROR_NO_DATA) and the process goes on.
void IgnoreBrokenPipeSignal() {}

}  // namespace platform
