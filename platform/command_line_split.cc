/*
 * Splits a Windows command line into arguments and quotes an argument so that the splitter reads
 * it back unchanged. Both follow one rule: backslashes are literal unless their run ends at a
 * quote mark, where each pair stands for one and an odd one makes the mark literal.
 */
#include "platform/command_line_split.h"

namespace platform {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitWindowsCommandLine(const std::string& command_line,
                                                 bool first_is_program_name) {
  std::vector<std::string> arguments;
  size_t i = 0;
  const size_t n = command_line.size();

  if (first_is_program_name) {
    std::string program;
    // Backslashes have no special meaning in the program name.
    if (i < n && command_line[i] == '"') {
      ++i;
      while (i < n && command_line[i] != '"')
        program += command_line[i++];
      if (i < n)
        ++i;
    } else {
      while (i < n && !IsSpace(command_line[i]))
        program += command_line[i++];
    }
    arguments.push_back(program);
  }

  for (;;) {
    while (i < n && IsSpace(command_line[i]))
      ++i;
    if (i >= n)
      break;
    std::string argument;
    bool in_quotes = false;
    while (i < n && (in_quotes || !IsSpace(command_line[i]))) {
      if (command_line[i] == '\\') {
        size_t backslashes = 0;
        while (i < n && command_line[i] == '\\') {
          ++backslashes;
          ++i;
        }
        if (i < n && command_line[i] == '"') {
          // Three backslashes before a mark give one backslash and a literal mark; two give one
          // backslash and leave the mark to the next pass, which toggles quoting.
          argument.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            argument += '"';
            ++i;
          }
        } else {
          argument.append(backslashes, '\\');
        }
      } else if (command_line[i] == '"') {
        if (in_quotes && i + 1 < n && command_line[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          in_quotes = !in_quotes;
          ++i;
        }
      } else {
        argument += command_line[i++];
      }
    }
    // Reached for "" as well, which gives an empty argument.
    arguments.push_back(argument);
  }
  return arguments;
}

std::string QuoteWindowsArgument(const std::string& argument) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

}  // namespace platform
