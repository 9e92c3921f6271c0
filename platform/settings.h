#ifndef PLATFORM_SETTINGS_H_
#define PLATFORM_SETTINGS_H_

#include <string>

namespace platform {

// The value of a setting: the environment variable `name` when it is set, else `built_in`, the
// value the program was built with. Any thread.
std::string Setting(const char* name, const char* built_in);

}  // namespace platform

#endif  // PLATFORM_SETTINGS_H_
