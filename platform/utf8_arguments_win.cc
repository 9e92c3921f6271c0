/*
 * Converts wide-character arguments to UTF-8 strings in the same order; `count` must not be
 * negative, because the cast would turn it into a huge reservation.
 */
#include "platform/utf8_arguments.h"

#include "platform/utf16_win.h"

namespace platform {

std::vector<std::string> Utf8Arguments(int count, const wchar_t* const* arguments) {
  std::vector<std::string> converted;
  converted.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    converted.push_back(Utf8Of(arguments[i]));
  return converted;
}

}  // namespace platform
