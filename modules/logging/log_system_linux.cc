/*
 * Supplies the log's clock, file opening and default paths from POSIX calls and environment
 * variables.
 */
#include "log_system.h"

#include <sys/time.h>

#include <cstdlib>
#include <ctime>

namespace logging_module {

std::string LocalTimestamp() {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  char text[40];
  const size_t length = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
  // Microseconds are padded to six digits, so 42 becomes ".000042" and lines sort by time as text.
  std::snprintf(text + length, sizeof(text) - length, ".%06ld", static_cast<long>(now.tv_usec));
  return text;
}

std::FILE* OpenForAppending(const std::filesystem::path& path) {
  // "e": close-on-exec (glibc).
  return std::fopen(path.c_str(), "ae");
}

std::filesystem::path LogFileSetting() {
  if (const char* file = std::getenv("CORVANTA_LOG_FILE"); file && *file)
    return file;
  return {};
}

std::filesystem::path DefaultLogFolder() {
  if (const char* state_home = std::getenv("XDG_STATE_HOME")) {
    std::filesystem::path folder(state_home);
    // A relative XDG_STATE_HOME is passed over in favour of HOME, so the log's place does not
    // depend on the working directory.
    if (folder.is_absolute())
      return folder / "corvanta";
  }
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "state" / "corvanta";
  return {};
}

}  // namespace logging_module
