/*
 * Runs a table of byte strings through Utf8ToCodepoints and compares each whole result, covering
 * valid, malformed and truncated input.
 */
#include <string>

#include <gtest/gtest.h>

#include "graphics/utf8_to_codepoints.h"

namespace {

struct Utf8Case {
  const char* name;
  // A std::string keeps its length, so the NUL case passes a count of 3; a bare literal would end
  // at "a".
  std::string bytes;
  std::u32string codepoints;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Utf8Case's namespace.
void PrintTo(const Utf8Case& c, std::ostream* out) {
  *out << c.name;
}

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, Decodes) {
  EXPECT_EQ(Utf8ToCodepoints(GetParam().bytes), GetParam().codepoints);
}

// Well-shaped sequences can still be bad: F4 90 80 80 would give 0x110000, one past the last code
// point, so it yields four marks.
const Utf8Case kUtf8Cases[] = {
    {.name = "empty", .bytes = "", .codepoints = U""},
    {.name = "ascii_with_nul",
     .bytes = std::string("a\0b", 3),
     .codepoints = std::u32string(U"a\0b", 3)},
    {.name = "two_three_four_bytes",
     .bytes = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE",
     .codepoints = U"\u00E9\u20AC\U0001F3AE"},
    // Each bad byte becomes one replacement mark and decoding goes on after it.
    {.name = "stray_continuation", .bytes = "a\x80z", .codepoints = U"a\uFFFDz"},
    {.name = "overlong_slash", .bytes = "\xC0\xAF!", .codepoints = U"\uFFFD\uFFFD!"},
    {.name = "surrogate", .bytes = "\xED\xA0\x80", .codepoints = U"\uFFFD\uFFFD\uFFFD"},
    {.name = "past_the_last_code_point",
     .bytes = "\xF4\x90\x80\x80",
     .codepoints = U"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {.name = "cut_short_at_the_end", .bytes = "ok\xE2\x82", .codepoints = U"ok\uFFFD\uFFFD"},
    {.name = "cut_short_before_ascii", .bytes = "\xE2\x82x", .codepoints = U"\uFFFD\uFFFDx"},
};

INSTANTIATE_TEST_SUITE_P(Texts, Utf8Test, ::testing::ValuesIn(kUtf8Cases), [](const auto& info) {
  // Names must be unique and use only letters, digits and underscores.
  return std::string(info.param.name);
});

}  // namespace
