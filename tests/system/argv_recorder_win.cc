// Writes what it was started with to the file named by %ARGV_RECORD_FILE%, each item ended by a
// NUL byte: the current folder, then argv, all in UTF-8 (WriteStartRecord).

#include <cstdlib>

#include "tests/system/start_record_win.h"

int wmain(int, wchar_t**) {
  const wchar_t* target = _wgetenv(L"ARGV_RECORD_FILE");
  if (!target)
    return 2;
  return WriteStartRecord(target, /*withFolder=*/true);
}
