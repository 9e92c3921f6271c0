#include "platform/terminal_output.h"

#include <windows.h>

#include <iostream>

#include "platform/utf16_win.h"

namespace platform {

bool StandardOutputIsTerminal() {
  // A console handle has a console mode; a file or a pipe has none.
  DWORD mode = 0;
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output != nullptr && output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode);
}

void WriteToTerminal(const std::string& text) {
  // What the streams hold goes first, so that the console shows the texts in order.
  std::cout.flush();
  const std::wstring wide = Utf16Of(text);
  DWORD written = 0;
  WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), wide.data(), static_cast<DWORD>(wide.size()),
                &written, nullptr);
}

}  // namespace platform
