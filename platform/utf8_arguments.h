#ifndef PLATFORM_UTF8_ARGUMENTS_H_
#define PLATFORM_UTF8_ARGUMENTS_H_

#include <string>
#include <vector>

namespace platform {

// The arguments the process entry received, as UTF-8 copies: on Windows those of wmain, each
// converted from UTF-16 (an unpaired surrogate becomes U+FFFD); on Linux those of main, as they
// are. Any thread.
#if defined(_WIN32)
std::vector<std::string> Utf8Arguments(int count, const wchar_t* const* arguments);
#else
std::vector<std::string> Utf8Arguments(int count, const char* const* arguments);
#endif

}  // namespace platform

#endif  // PLATFORM_UTF8_ARGUMENTS_H_
