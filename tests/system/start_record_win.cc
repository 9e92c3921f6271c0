/*
 * Turns the process's command line, or a list the caller has already split, into one in-memory
 * record, and touches the disk only once that record is complete.
 */
#include "tests/system/start_record_win.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // The length counts the terminating NUL because the input size is -1: "ab" gives 3, cut to 2
  // below. A failed conversion gives 0, and the one-byte minimum then yields an empty string.
  std::string out(static_cast<size_t>(length > 0 ? length : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

int WriteStartRecord(const wchar_t* target, bool withFolder) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv)
    return 7;
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i)
    arguments.push_back(Utf8(argv[i]));
  LocalFree(argv);
  return WriteArgumentRecord(target, withFolder, arguments);
}

int WriteArgumentRecord(const wchar_t* target,
                        bool withFolder,
                        const std::vector<std::string>& arguments) {
  std::string record;
  if (withFolder) {
    wchar_t folder[32768];
    if (GetCurrentDirectoryW(32768, folder) == 0)
      return 3;
    record += Utf8(folder);
    record += '\0';
  }
  for (const std::string& argument : arguments) {
    record += argument;
    // An empty argument still leaves its lone NUL, so it keeps its place in the list.
    record += '\0';
  }

  const std::wstring partial = std::wstring(target) + L".partial";
  FILE* out = _wfopen(partial.c_str(), L"wb");
  if (!out)
    return 4;
  const bool written = std::fwrite(record.data(), 1, record.size(), out) == record.size();
  // Closing comes first in the test so that it happens even after a short write; it also flushes,
  // so a write error may surface only here.
  if (std::fclose(out) != 0 || !written)
    return 5;
  return MoveFileExW(partial.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 6;
}
