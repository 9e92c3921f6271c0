#ifndef SERVICE_COMMAND_OPTIONS_H_
#define SERVICE_COMMAND_OPTIONS_H_

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The form both of the service's command lines take: "--name VALUE" or "--name=VALUE" options, and
// "--help" or "-h" alone.

// What a command makes of one option.
enum class OptionUse {
  kTaken,
  kBadValue,
  kUnknown,
};

// Goes through `arguments` (without the program's name), sets *help on "--help" or "-h" and hands
// every other option to `take`. False, with the reason in `error` ("unexpected argument: X",
// "--X needs a value", "unknown option --X", "bad value for --X: V"), at the first argument that is
// not an option or that `take` does not accept.
bool ParseCommandOptions(
    const std::vector<std::string>& arguments,
    bool* help,
    const std::function<OptionUse(const std::string& name, const std::string& value)>& take,
    std::string* error);

// False, with "--NAME is required" in `error`, for the first of the named values that is empty.
bool CheckRequiredOptions(
    std::initializer_list<std::pair<const char*, const std::string*>> required,
    std::string* error);

// Whether `text` is a whole decimal number from `low` to `high`; it is stored in *value if so.
bool ParseIntOption(const std::string& text, int low, int high, int* value);

#endif  // SERVICE_COMMAND_OPTIONS_H_
