/*
 * Walks a command line once, splits each option into name and value, and lets the caller's `take`
 * decide what it means. The other two functions serve the steps around that: one converts a value
 * to a bounded number, the other checks for values still empty once parsing is over.
 */
#include "service/command_options.h"

#include <charconv>

bool ParseCommandOptions(
    const std::vector<std::string>& arguments,
    bool* help,
    const std::function<OptionUse(const std::string& name, const std::string& value)>& take,
    std::string* error) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      *help = true;
      // Parsing goes on after help, so a later bad argument still returns false with *help set.
      continue;
    }
    if (argument.rfind("--", 0) != 0) {
      *error = "unexpected argument: " + argument;
      return false;
    }
    std::string name = argument.substr(2);
    std::string value;
    // Only the first '=' splits: "--a=b=c" gives "a" and "b=c", and "--a=" gives an empty value
    // without using up the next argument.
    const size_t equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken whatever it looks like: "--a --b" gives "a" the value "--b".
      value = arguments[++i];
    } else {
      *error = "--" + name + " needs a value";
      return false;
    }
    switch (take(name, value)) {
      case OptionUse::kTaken:
        break;
      case OptionUse::kUnknown:
        *error = "unknown option --" + name;
        return false;
      case OptionUse::kBadValue:
        *error = "bad value for --" + name + ": " + value;
        return false;
    }
  }
  return true;
}

bool CheckRequiredOptions(
    std::initializer_list<std::pair<const char*, const std::string*>> required,
    std::string* error) {
  for (const auto& [name, value] : required) {
    if (value->empty()) {
      *error = std::string("--") + name + " is required";
      return false;
    }
  }
  return true;
}

bool ParseIntOption(const std::string& text, int low, int high, int* value) {
  int parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The end check refuses "12x"; empty or overflowing text sets `ec`. *value changes only on
  // success.
  if (ec != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high)
    return false;
  *value = parsed;
  return true;
}
