#ifndef PLATFORM_SETTINGS_H_
#define PLATFORM_SETTINGS_H_

#include <string>

namespace platform {

// The value of a setting: the environment variable `name` when it is set, else `built_in`, the
// value the program was built with. UTF-8 (on Windows read from the wide environment). Any thread.
//
// Every setting is read here in platform/, through this function, and has a row in the README's
// settings table. To add one with a built-in value: a cache variable in the top CMakeLists.txt
// (`set(CORVANTA_X "default" CACHE STRING "...")`), its name and value in built_in_settings.h.in
// (kXSetting, kBuiltInX), and a reader here that turns the text into what its users need and
// reports a value it cannot use (max_file_size.h). A setting that only the environment gives
// (the run without a window: headless_settings.h) passes "" as `built_in`.
std::string Setting(const char* name, const char* built_in);

}  // namespace platform

#endif  // PLATFORM_SETTINGS_H_
