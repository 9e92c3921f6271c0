#ifndef DIAGNOSTICS_LOG_RECORD_H_
#define DIAGNOSTICS_LOG_RECORD_H_

#include <cstdint>
#include <sstream>
#include <string>

enum class LogKind { kError, kWarning, kInformation, kTitle, kDebug };

// One log statement: built on the thread that logs and handed whole to the logging module when the
// statement ends. Errors, warnings and information go to LOGAPIPush with a header; a title goes to
// LOGAPIPrintTitle alone; a debug record is built and dropped. Without the module nothing is
// emitted. Control characters of the text (a line break, an escape) reach the module written as
// "\xNN", so that each record stays one line. Any thread; nothing is locked around the call into
// the module.
class LogRecord {
 public:
  // `function` is the qualified name of the logging function, `line` the statement's source line.
  LogRecord(LogKind kind, const char* function, int line);
  ~LogRecord();

  LogRecord(const LogRecord&) = delete;
  LogRecord& operator=(const LogRecord&) = delete;

  std::ostream& stream() { return stream_; }

  // "[E][ 9f4,                              OpenFirewall, 316]: " with the widths 4, 48 and 3 as
  // minimums; nothing is cut.
  static std::string FormatHeader(LogKind kind, uint32_t thread_id, const char* function, int line);

 private:
  const LogKind kind_;
  std::ostringstream stream_;
};

#define LOG_ERROR(function) ::LogRecord(::LogKind::kError, function, __LINE__).stream()
#define LOG_WARNING(function) ::LogRecord(::LogKind::kWarning, function, __LINE__).stream()
#define LOG_INFO(function) ::LogRecord(::LogKind::kInformation, function, __LINE__).stream()
#define LOG_DEBUG(function) ::LogRecord(::LogKind::kDebug, function, __LINE__).stream()
#define LOG_TITLE() ::LogRecord(::LogKind::kTitle, "", __LINE__).stream()

#endif  // DIAGNOSTICS_LOG_RECORD_H_
