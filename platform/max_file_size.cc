/*
 * Reads the download size limit, falling back to the built-in value when the setting does not
 * parse to a positive count.
 */
#include "platform/max_file_size.h"

#include <cerrno>
#include <cstdlib>

#include "platform/built_in_settings.h"
#include "platform/settings.h"

namespace platform {
namespace {

// A positive decimal byte count, or 0.
uint64_t ParseByteCount(const std::string& text) {
  if (text.empty() || text[0] == '-')
    return 0;
  // strtoull reports overflow through errno but leaves it alone on success, so a stale error would
  // reject a good value.
  errno = 0;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
  // "100MB" stops at the M and gives 0.
  if (errno != 0 || end == text.c_str() || *end != '\0')
    return 0;
  return parsed;
}

}  // namespace

uint64_t ReadMaxFileSize(std::string* ignored) {
  const uint64_t built_in = ParseByteCount(kBuiltInMaxFileSize);
  const std::string value = Setting(kMaxFileSizeSetting, kBuiltInMaxFileSize);
  const uint64_t parsed = ParseByteCount(value);
  if (parsed != 0)
    return parsed;
  if (ignored)
    *ignored = value;
  return built_in;
}

}  // namespace platform
