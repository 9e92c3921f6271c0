// The program's folders for this project's Windows build of the system tests: the executable's
// own path from GetModuleFileNameW, and the folders derived from it as the program derives them.

#include <windows.h>

#include <string>

#include "app/core/folders.h"

boost::filesystem::path GetExecutablePath() {
  std::wstring buffer(520, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return boost::filesystem::path();
    if (length < buffer.size())
      return boost::filesystem::path(buffer.substr(0, length));
    buffer.resize(buffer.size() * 2);
  }
}

boost::filesystem::path GetProgramFolder() {
  return GetExecutablePath().parent_path();
}

boost::filesystem::path GetLibFolder(const boost::filesystem::path& folder) {
  return folder / kLibFolderName;
}

boost::filesystem::path GetPlayerPath(const boost::filesystem::path& folder) {
  return GetLibFolder(folder) / kPlayerExecutableName;
}
