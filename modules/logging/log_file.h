#ifndef MODULES_LOGGING_LOG_FILE_H_
#define MODULES_LOGGING_LOG_FILE_H_

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace logging_module {

// An append-only log file that keeps at most `max_bytes`: when a line would take it past the cap,
// the file is renamed to "<name>.1" (replacing the older one) and a new file is started. Every
// line carries a local timestamp and is flushed at once, so that a crash loses nothing written.
// Free-threaded: lines from different threads never interleave.
class LogFile {
 public:
  LogFile(std::filesystem::path path, uint64_t max_bytes);
  ~LogFile();

  void appendLine(const char* text);
  void flush();
  void close();

 private:
  bool openLocked();
  void rotateLocked();

  const std::filesystem::path path_;
  const uint64_t max_bytes_;
  // The module's only lock, taken by every thread that logs; it calls out to nothing.
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  bool failed_ = false;
};

}  // namespace logging_module

#endif  // MODULES_LOGGING_LOG_FILE_H_
