// The reference logging module: appends every record, with a timestamp, to updater.log in the
// default folder (log_system.h), keeping at most 8 MiB there and one older file beside it.
// The environment variable CORVANTA_LOG_FILE names another file. Every export may be called from
// several threads at once.

#include "log_file.h"
#include "log_system.h"
#include "modules/module_export.h"

namespace {

constexpr uint64_t kMaxLogBytes = 8ull * 1024 * 1024;

logging_module::LogFile& Log() {
  static logging_module::LogFile log = [] {
    if (const auto file = logging_module::LogFileSetting(); !file.empty())
      return logging_module::LogFile(file, kMaxLogBytes);
    const auto folder = logging_module::DefaultLogFolder();
    return logging_module::LogFile(folder.empty() ? folder : folder / "updater.log", kMaxLogBytes);
  }();
  return log;
}

}  // namespace

extern "C" {

MODULE_EXPORT void LOGAPIPush(const char* text) {
  Log().appendLine(text);
}

MODULE_EXPORT void LOGAPIPrintTitle(const char* title) {
  Log().appendLine(title);
}

MODULE_EXPORT void LOGAPIFlushAll() {
  Log().flush();
}

MODULE_EXPORT void LOGAPIAbort() {
  Log().close();
}

}  // extern "C"
