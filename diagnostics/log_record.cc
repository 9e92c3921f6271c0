/*
 * Gathers a log statement in a string stream: the constructor writes the header, the caller
 * appends through stream(), and the destructor passes the joined text to the LOGAPILoader
 * singleton.
 */
#include "diagnostics/log_record.h"

#include <iomanip>

#include "diagnostics/logapi_loader.h"
#include "platform/thread_identity.h"

namespace {

char KindLetter(LogKind kind) {
  switch (kind) {
    case LogKind::kError:
      return 'E';
    case LogKind::kWarning:
      return 'W';
    default:
      return 'I';
  }
}

bool HasHeader(LogKind kind) {
  return kind == LogKind::kError || kind == LogKind::kWarning || kind == LogKind::kInformation;
}

}  // namespace

std::string LogRecord::FormatHeader(LogKind kind,
                                    uint32_t thread_id,
                                    const char* function,
                                    int line) {
  std::ostringstream header;
  header << '[' << KindLetter(kind) << "][" << std::hex << std::setw(4) << thread_id << std::dec
         << ", " << std::setw(48) << function << ", " << std::setw(3) << line << "]: ";
  return header.str();
}

LogRecord::LogRecord(LogKind kind, const char* function, int line) : kind_(kind) {
  if (HasHeader(kind_))
    stream_ << FormatHeader(kind_, platform::CurrentThreadId(), function, line);
}

LogRecord::~LogRecord() {
  // Returning before instance() means a debug record alone never constructs the loader.
  if (kind_ == LogKind::kDebug)
    return;
  const std::string text = stream_.str();
  if (kind_ == LogKind::kTitle)
    LOGAPILoader::instance().printTitle(text.c_str());
  else
    LOGAPILoader::instance().push(text.c_str());
}
