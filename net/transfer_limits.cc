#include "net/transfer_limits.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "diagnostics/log_record.h"
#include "platform/settings.h"

uint64_t MaxFileSize() {
  const std::string value = platform::Setting(kMaxFileSizeSetting, "");
  if (value.empty())
    return kDefaultMaxFileSize;
  errno = 0;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(value.c_str(), &end, 10);
  if (errno != 0 || end == value.c_str() || *end != '\0' || parsed == 0 || value[0] == '-') {
    LOG_WARNING("MaxFileSize") << "ignoring " << kMaxFileSizeSetting << "=" << value;
    return kDefaultMaxFileSize;
  }
  return parsed;
}
