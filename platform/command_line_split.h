#ifndef PLATFORM_COMMAND_LINE_SPLIT_H_
#define PLATFORM_COMMAND_LINE_SPLIT_H_

#include <string>
#include <vector>

namespace platform {

// Splits a command line into arguments by the Windows C runtime's rules (the rules a Windows
// program's argv follows): white space separates arguments outside double quotes; 2n backslashes
// before a quote give n backslashes and the quote opens or closes a quoted part; 2n + 1 give n
// backslashes and a literal quote; backslashes elsewhere are literal; "" inside a quoted part is a
// literal quote. With `first_is_program_name` the first argument follows the program-name rule:
// a quoted name ends at the next quote, an unquoted one at white space, with no escapes.
std::vector<std::string> SplitWindowsCommandLine(const std::string& command_line,
                                                 bool first_is_program_name);

// Quotes one argument so that SplitWindowsCommandLine gives it back unchanged: a double quote,
// the text with every quote escaped and the backslashes before a quote (or before the closing
// quote) doubled, and a closing double quote.
std::string QuoteWindowsArgument(const std::string& argument);

}  // namespace platform

#endif  // PLATFORM_COMMAND_LINE_SPLIT_H_
