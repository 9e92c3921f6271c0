#include "platform/executable_path.h"

#include <windows.h>

#include <cwchar>
#include <string>

namespace platform {

boost::filesystem::path ExecutablePath() {
  // A name that fills the buffer may have been cut: the buffer doubles until the name is shorter.
  std::wstring buffer(520, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return {};
    if (length < buffer.size()) {
      buffer.resize(wcsnlen(buffer.data(), length));
      return boost::filesystem::path(buffer);
    }
    buffer.assign(buffer.size() * 2, L'\0');
  }
}

}  // namespace platform
