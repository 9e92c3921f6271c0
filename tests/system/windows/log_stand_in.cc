// LogRecord and LogCapture for this project's Windows build of the system tests: each finished
// record is kept in memory in the form the logging module receives it, and LogCapture reads it from
// there, in place of the logging module that the whole tree's tests load.

#include <windows.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/log_record.h"
#include "tests/support/log_capture.h"

namespace {

std::mutex records_mutex;
std::vector<std::string> records;

std::vector<std::string> TakeAll() {
  std::lock_guard<std::mutex> lock(records_mutex);
  return std::exchange(records, {});
}

}  // namespace

std::string LogRecord::FormatHeader(LogKind kind,
                                    uint32_t thread_id,
                                    const char* function,
                                    int line) {
  const char letter = kind == LogKind::kError ? 'E' : kind == LogKind::kWarning ? 'W' : 'I';
  return std::string("[") + letter + "][" + std::to_string(thread_id) + ", " + function + ", " +
         std::to_string(line) + "]: ";
}

LogRecord::LogRecord(LogKind kind, const char* function, int line) : kind_(kind) {
  if (kind_ != LogKind::kTitle && kind_ != LogKind::kDebug)
    stream_ << FormatHeader(kind_, GetCurrentThreadId(), function, line);
}

LogRecord::~LogRecord() {
  if (kind_ == LogKind::kDebug)
    return;
  std::string text = stream_.str();
  if (kind_ == LogKind::kTitle)
    text = "TITLE:" + text;
  std::lock_guard<std::mutex> lock(records_mutex);
  records.push_back(std::move(text));
}

std::string RecordMessage(const std::string& record) {
  const size_t end = record.find("]: ");
  return end == std::string::npos ? record : record.substr(end + 3);
}

LogCapture::LogCapture() {
  TakeAll();
}

std::vector<std::string> LogCapture::take() {
  return TakeAll();
}
