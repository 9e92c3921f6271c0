/*
 * Appends the quoted arguments in order; a count of 0 or 1 yields an empty string.
 */
#include "app/run/join_arguments.h"

#include "platform/command_line_split.h"

std::string JoinArguments(int count, const char* const* arguments) {
  std::string joined;
  for (int i = 1; i < count; ++i) {
    joined += platform::QuoteWindowsArgument(arguments[i]);
    joined += ' ';
  }
  return joined;
}
