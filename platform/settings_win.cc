#include "platform/settings.h"

#include <windows.h>

#include "platform/utf16_win.h"

namespace platform {

std::string Setting(const char* name, const char* built_in) {
  // The process's own environment block, read wide: a value (a path, say) keeps every character,
  // where the C runtime's narrow copy would have it in the ANSI code page.
  const std::wstring wide_name = Utf16Of(name);
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                 static_cast<DWORD>(value.size()));
    if (length == 0) {
      // Set but empty is a value; unset is not.
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
        return built_in ? built_in : "";
      return {};
    }
    if (length < value.size()) {
      value.resize(length);
      return Utf8Of(value);
    }
    value.assign(length, L'\0');
  }
}

}  // namespace platform
