// A player that takes its arguments from the C runtime: plain main(argc, argv), whose argv msvcrt
// splits from the command line by its own rules (for a quoted program name followed directly by
// more text they are not CommandLineToArgvW's). Writes the record argv_recorder writes to the file
// named by %ARGV_RECORD_FILE%: the current folder, then argv, in UTF-8. The C runtime's argv is in
// the ANSI code page: a character that page lacks is lost before this program sees it.

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/system/start_record_win.h"

namespace {

std::string Utf8OfAnsi(const char* text) {
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(wide_length > 0 ? wide_length : 1), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), wide_length);
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length > 0 ? length : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), length, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const wchar_t* target = _wgetenv(L"ARGV_RECORD_FILE");
  if (!target)
    return 2;
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i)
    arguments.push_back(Utf8OfAnsi(argv[i]));
  return WriteArgumentRecord(target, /*withFolder=*/true, arguments);
}
