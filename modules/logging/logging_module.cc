// The reference logging module: appends every record, with a timestamp, to
// <state folder>/corvanta/updater.log, keeping at most 8 MiB there and one older file beside it.
// The environment variable CORVANTA_LOG_FILE names another file. Every export may be called from
// several threads at once.

#include <cstdlib>

#include "log_file.h"

namespace {

constexpr uint64_t kMaxLogBytes = 8ull * 1024 * 1024;

logging_module::LogFile& Log() {
  static logging_module::LogFile log = [] {
    if (const char* file = std::getenv("CORVANTA_LOG_FILE"); file && *file)
      return logging_module::LogFile(file, kMaxLogBytes);
    const auto folder = logging_module::LogFile::DefaultFolder();
    return logging_module::LogFile(folder.empty() ? folder : folder / "updater.log", kMaxLogBytes);
  }();
  return log;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void LOGAPIPush(const char* text) {
  Log().appendLine(text);
}

__attribute__((visibility("default"))) void LOGAPIPrintTitle(const char* title) {
  Log().appendLine(title);
}

__attribute__((visibility("default"))) void LOGAPIFlushAll() {
  Log().flush();
}

__attribute__((visibility("default"))) void LOGAPIAbort() {
  Log().close();
}

}  // extern "C"
