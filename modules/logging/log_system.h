#ifndef MODULES_LOGGING_LOG_SYSTEM_H_
#define MODULES_LOGGING_LOG_SYSTEM_H_

#include <cstdio>
#include <filesystem>
#include <string>

// What the logging module needs of the system, one source per system (log_system_linux.cc,
// log_system_win.cc). Any thread.
namespace logging_module {

// The local time now as "YYYY-MM-DD HH:MM:SS.uuuuuu".
std::string LocalTimestamp();

// Opens `path` for appending in binary mode, never inherited by programs the process starts;
// null when it cannot be opened.
std::FILE* OpenForAppending(const std::filesystem::path& path);

// The file the environment variable CORVANTA_LOG_FILE names; empty when it is unset or empty.
std::filesystem::path LogFileSetting();

// The folder of the log when no file is named: "<XDG_STATE_HOME or ~/.local/state>/corvanta" on
// Linux, "%LOCALAPPDATA%\Corvanta" on Windows; empty when it cannot be known.
std::filesystem::path DefaultLogFolder();

}  // namespace logging_module

#endif  // MODULES_LOGGING_LOG_SYSTEM_H_
