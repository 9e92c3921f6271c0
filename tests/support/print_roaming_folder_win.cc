// A new process's view of the roaming application-data folder, for the tests of
// RoamingFolderOverride: writes platform::RoamingAppDataFolder() in UTF-8 to the file named by its
// argument (nothing when the shell names no folder).

#include <cstdio>
#include <string>

#include "platform/roaming_folder.h"
#include "platform/utf16_win.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2)
    return 2;
  const std::string folder = platform::Utf8Of(platform::RoamingAppDataFolder().wstring());
  std::FILE* out = _wfopen(argv[1], L"wb");
  if (!out)
    return 1;
  const bool written = std::fwrite(folder.data(), 1, folder.size(), out) == folder.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
