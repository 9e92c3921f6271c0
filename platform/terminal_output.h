#ifndef PLATFORM_TERMINAL_OUTPUT_H_
#define PLATFORM_TERMINAL_OUTPUT_H_

#include <string>

namespace platform {

// Whether the standard output is a terminal (on Windows a console), not a file or a pipe: what
// only a person watching should get, such as a line rewritten in place, goes there alone. Any
// thread.
bool StandardOutputIsTerminal();

// Writes UTF-8 `text` to the standard output's terminal as it stands, without a newline, and
// flushes: a Windows console is given it as UTF-16, whatever its code page. For a standard output
// that StandardOutputIsTerminal says is a terminal; the thread that writes the standard output.
void WriteToTerminal(const std::string& text);

}  // namespace platform

#endif  // PLATFORM_TERMINAL_OUTPUT_H_
