/*
 * Asks the platform layer for the file-size cap on each call and logs a warning when it reports
 * ignored text.
 */
#include "net/transfer_limits.h"

#include <string>

#include "diagnostics/log_record.h"
#include "platform/built_in_settings.h"
#include "platform/max_file_size.h"

uint64_t MaxFileSize() {
  std::string ignored;
  const uint64_t bytes = platform::ReadMaxFileSize(&ignored);
  if (!ignored.empty())
    LOG_WARNING("MaxFileSize") << "ignoring " << platform::kMaxFileSizeSetting << "=" << ignored;
  return bytes;
}
