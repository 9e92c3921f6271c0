#ifndef TESTS_SYSTEM_START_RECORD_WIN_H_
#define TESTS_SYSTEM_START_RECORD_WIN_H_

#include <string>
#include <vector>

// How this program was started, as the tests' stand-ins for started programs record it: argv as
// CommandLineToArgvW splits the command line (the rules platform::SplitWindowsCommandLine follows:
// a quoted program name ends at its closing quote, and the first argument may follow it directly;
// runtimes differ there, Wine's msvcrt keeps going), after the current folder when `withFolder`,
// each item in UTF-8 and ended by a NUL byte. Written to `target` beside it first and then renamed
// over it, so a reader finds it whole or not at all.
//
// 0 when written; otherwise the step that failed: 3 the current folder, 4 opening, 5 writing,
// 6 the rename, 7 splitting the command line.
int WriteStartRecord(const wchar_t* target, bool withFolder);

// The same record of `arguments` (UTF-8) as this program's argv, however it split them.
int WriteArgumentRecord(const wchar_t* target,
                        bool withFolder,
                        const std::vector<std::string>& arguments);

#endif  // TESTS_SYSTEM_START_RECORD_WIN_H_
