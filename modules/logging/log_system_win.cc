/*
 * Supplies the log's clock, file opening and default paths from the C runtime and the wide
 * environment.
 */
#include "log_system.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace logging_module {

namespace {

// A variable of the wide environment: paths keep every character.
std::filesystem::path PathSetting(const wchar_t* name) {
  // The returned path holds its own copy, since the environment's pointer may not survive a later
  // change of the variable.
  if (const wchar_t* value = _wgetenv(name); value && *value)
    return value;
  return {};
}

}  // namespace

std::string LocalTimestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The remainder keeps only the part within the current second: a count of 5000123 gives 123,
  // printed as ".000123".
  const long microseconds = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() %
      1000000);
  std::tm local{};
  localtime_s(&local, &seconds);
  char text[40];
  const size_t length = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + length, sizeof(text) - length, ".%06ld", microseconds);
  return text;
}

std::FILE* OpenForAppending(const std::filesystem::path& path) {
  // "N": the handle is not inherited.
  return _wfopen(path.c_str(), L"abN");
}

std::filesystem::path LogFileSetting() {
  return PathSetting(L"CORVANTA_LOG_FILE");
}

std::filesystem::path DefaultLogFolder() {
  const std::filesystem::path local = PathSetting(L"LOCALAPPDATA");
  // An unset variable gives an empty path, which is not absolute, so it ends as "unknown" just
  // like a relative one.
  return local.is_absolute() ? local / "Corvanta" : std::filesystem::path();
}

}  // namespace logging_module
