/*
 * Fetches the system's message for an error code, trims its end and falls back to the bare number.
 */
#include "platform/system_error_text_win.h"

#include <windows.h>

#include "platform/utf16_win.h"

namespace platform {

std::string SystemErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores the address of its own buffer in `buffer`, hence the
  // cast and the LocalFree below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer)
    text = Utf8Of(std::wstring_view(buffer, length));
  if (buffer)
    LocalFree(buffer);
  // The closing full stop goes too: "Access is denied.\r\n" becomes "Access is denied".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                           text.back() == '.'))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : text;
}

}  // namespace platform
