/*
 * Copies the `count` arguments byte for byte, with no check of their encoding.
 */
#include "platform/utf8_arguments.h"

namespace platform {

std::vector<std::string> Utf8Arguments(int count, const char* const* arguments) {
  return std::vector<std::string>(arguments, arguments + count);
}

}  // namespace platform
