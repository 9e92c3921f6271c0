#include "diagnostics/log_record.h"

#include <algorithm>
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

bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// The record's text with every control character written as "\xNN": text from outside (a
// service's error text, a listed file name, a server's header) can neither start a record line of
// its own in the log nor send escape sequences to a terminal that shows it.
std::string Printable(std::string text) {
  if (std::none_of(text.begin(), text.end(), IsControl))
    return text;
  constexpr char kHex[] = "0123456789abcdef";
  std::string printable;
  printable.reserve(text.size() + 16);
  for (char c : text) {
    if (!IsControl(c)) {
      printable += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    printable += "\\x";
    printable += kHex[byte >> 4];
    printable += kHex[byte & 0xf];
  }
  return printable;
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
  if (kind_ == LogKind::kDebug)
    return;
  const std::string text = Printable(stream_.str());
  if (kind_ == LogKind::kTitle)
    LOGAPILoader::instance().printTitle(text.c_str());
  else
    LOGAPILoader::instance().push(text.c_str());
}
