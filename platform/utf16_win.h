#ifndef PLATFORM_UTF16_WIN_H_
#define PLATFORM_UTF16_WIN_H_

#include <string>
#include <string_view>

// UTF-8 and UTF-16 for the Windows sources of platform/: our narrow text is UTF-8, Windows' wide
// text UTF-16. Any thread.
namespace platform {

// Strict conversions: false (and `*out` emptied) when the input is not valid UTF-8 or UTF-16 (an
// unpaired surrogate, say). An empty input converts to an empty output.
bool Utf8ToUtf16(std::string_view text, std::wstring* out);
bool Utf16ToUtf8(std::wstring_view text, std::string* out);

// Lenient conversions: what cannot be converted becomes U+FFFD, as the system's conversion
// functions do without flags. For texts that only pass through (names for the system, log text).
std::wstring Utf16Of(std::string_view text);
std::string Utf8Of(std::wstring_view text);

}  // namespace platform

#endif  // PLATFORM_UTF16_WIN_H_
