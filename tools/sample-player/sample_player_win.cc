// The sample release's player for Windows, in place of the script that stands in for it on Linux:
// prints the arguments it was started with and records them, one a line in UTF-8, in the file
// %CORVANTA_PLAYER_RECORD% names (default: last-arguments.txt beside it). With
// CORVANTA_PLAYER_RECORD_PROGRAM=1 the record starts with a line of its own full path, so that a
// test can tell which installed copy was started. The record is written beside its name and renamed
// over it when complete, so a reader finds it whole or not at all.

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8Of(const std::wstring& text) {
  if (text.empty())
    return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

std::wstring RecordPath(const wchar_t* program) {
  if (const wchar_t* named = _wgetenv(L"CORVANTA_PLAYER_RECORD"); named && *named)
    return named;
  std::wstring folder = program;
  const size_t separator = folder.find_last_of(L"\\/");
  folder = separator == std::wstring::npos ? L"." : folder.substr(0, separator);
  return folder + L"\\last-arguments.txt";
}

// The full path of this program's file; empty when it cannot be had.
std::wstring OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

bool WriteWhole(const std::wstring& path, const std::string& content) {
  const std::wstring partial = path + L".partial";
  FILE* out = _wfopen(partial.c_str(), L"wb");
  if (!out)
    return false;
  const bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size();
  if (std::fclose(out) != 0 || !written)
    return false;
  return MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

// The arguments as CommandLineToArgvW splits the command line, not as the C runtime does: the
// launcher writes the program name in quotes with its arguments right after the closing quote, and
// runtimes differ on where such a name ends (Wine's msvcrt keeps going), the shell's rule does not.
int wmain(int, wchar_t**) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv)
    return 1;
  std::printf("Corvanta player (sample) started with %d argument(s):\n", argc - 1);
  std::string record;
  if (const wchar_t* program = _wgetenv(L"CORVANTA_PLAYER_RECORD_PROGRAM");
      program && std::wstring(program) == L"1")
    record += Utf8Of(OwnPath()) + "\n";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = Utf8Of(argv[i]);
    std::printf("  [%s]\n", argument.c_str());
    record += argument + "\n";
  }
  std::fflush(stdout);
  return WriteWhole(RecordPath(argv[0]), record) ? 0 : 1;
}
