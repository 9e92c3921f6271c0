#include <string>

#include <gtest/gtest.h>

#include "graphics/utf8_to_codepoints.h"

namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::u32string codepoints;
};

void PrintTo(const Utf8Case& c, std::ostream* out) {
  *out << c.name;
}

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, Decodes) {
  EXPECT_EQ(Utf8ToCodepoints(GetParam().bytes), GetParam().codepoints);
}

INSTANTIATE_TEST_SUITE_P(
    Texts,
    Utf8Test,
    ::testing::Values(
        Utf8Case{"empty", "", U""},
        Utf8Case{"ascii_with_nul", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
        Utf8Case{"two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE",
                 U"\u00E9\u20AC\U0001F3AE"},
        // Each bad byte becomes one replacement mark and decoding goes on after it.
        Utf8Case{"stray_continuation", "a\x80z", U"a\uFFFDz"},
        Utf8Case{"overlong_slash", "\xC0\xAF!", U"\uFFFD\uFFFD!"},
        Utf8Case{"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"past_the_last_code_point", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"cut_short_at_the_end", "ok\xE2\x82", U"ok\uFFFD\uFFFD"},
        Utf8Case{"cut_short_before_ascii", "\xE2\x82x", U"\uFFFD\uFFFDx"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
