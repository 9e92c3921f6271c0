#ifndef PLATFORM_BROKEN_PIPE_H_
#define PLATFORM_BROKEN_PIPE_H_

namespace platform {

// Makes a write to a pipe or socket whose reader has gone fail with an error (EPIPE) instead of
// ending the process: the launcher's standard output may be a pipe that closes early (the output
// piped into `head`), and a run must not die in the middle of an install for that. Processes the
// launcher starts get the default action back. Call once, first thing in main, before any thread
// starts.
void IgnoreBrokenPipeSignal();

}  // namespace platform

#endif  // PLATFORM_BROKEN_PIPE_H_
