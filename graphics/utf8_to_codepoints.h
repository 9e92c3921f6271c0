#ifndef GRAPHICS_UTF8_TO_CODEPOINTS_H_
#define GRAPHICS_UTF8_TO_CODEPOINTS_H_

#include <string>
#include <string_view>

// The code points of UTF-8 text, as the text layout draws them. Each byte that does not start a
// valid sequence (stray continuation bytes, overlong forms, surrogates, values past U+10FFFF, a
// sequence cut short) becomes one U+FFFD, so that bad input shows as a replacement mark and the
// text around it survives. Any thread.
std::u32string Utf8ToCodepoints(std::string_view text);

#endif  // GRAPHICS_UTF8_TO_CODEPOINTS_H_
