/*
 * Tests that joining arguments into one command line loses nothing when the line is split again.
 * Join feeds JoinArguments an argv-like array, and SplitWindowsCommandLine turns the result back
 * into a list to compare with the input. The splitter has its own table of cases, so that an error
 * in it cannot hide a matching one in the joiner.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/run/join_arguments.h"
#include "platform/command_line_split.h"

namespace {

std::string Join(const std::vector<std::string>& arguments) {
  // Takes the place of argv[0]. The joined text must leave it out, which is why Join({}) is
  // expected to be empty.
  std::vector<const char*> list{"corvanta-updater"};
  for (const std::string& argument : arguments)
    list.push_back(argument.c_str());
  return JoinArguments(static_cast<int>(list.size()), list.data());
}

TEST(JoinArgumentsTest, PlainArgumentsAreQuotedEachWithATrailingSpace) {
  // The quotes keep "two words" together and let an empty argument survive as a pair of quotes.
  EXPECT_EQ(Join({}), "");
  EXPECT_EQ(Join({"--branch=beta", "--foo"}), "\"--branch=beta\" \"--foo\" ");
  EXPECT_EQ(Join({"two words", ""}), "\"two words\" \"\" ");
  EXPECT_EQ(Join({R"(C:\Program Files\x)"}), R"("C:\Program Files\x" )");
}

TEST(JoinArgumentsTest, EveryArgumentSurvivesTheWindowsSplittingRules) {
  // The hard cases are backslashes before a quote. An argument ending in one backslash needs it
  // doubled inside the quotes, or it would escape the closing quote and swallow the next argument.
  const std::vector<std::vector<std::string>> cases = {
      {"--branch=beta", "--foo"},    {"a\"b"},
      {"\"", "\"\"", "\"quoted\""},  {"ends with backslash\\", "x"},
      {"\\\\server\\share\\", "\\"}, {"back\\\"slash quote", "\\\\\"", "a\\\\b"},
      {"", " ", "\t", "tab\there"},  {"ümlaut ✓", "--url=https://x/?a=1&b=\"2\""},
  };
  for (const auto& arguments : cases) {
    const std::string joined = Join(arguments);
    SCOPED_TRACE(joined);
    EXPECT_EQ(platform::SplitWindowsCommandLine(joined, false), arguments);
    // With true, the line begins with the program's path, which comes back as the first element;
    // the lambda puts it in front of the expected list.
    EXPECT_EQ(platform::SplitWindowsCommandLine("\"C:\\dir\\player.exe\" " + joined, true), [&] {
      auto with_program = arguments;
      with_program.insert(with_program.begin(), "C:\\dir\\player.exe");
      return with_program;
    }());
  }
}

TEST(SplitWindowsCommandLineTest, FollowsTheRuntimeRules) {
  struct Case {
    std::string line;
    std::vector<std::string> expected;
  };
  // In the first backslash case three of them precede the quote, so n is 1: one backslash and a
  // literal quote remain.
  const std::vector<Case> cases = {
      {.line = R"(a b   c)", .expected = {"a", "b", "c"}},
      {.line = R"("a b" c)", .expected = {"a b", "c"}},
      // 2n+1 backslashes: n and a literal quote
      {.line = R"(a\\\"b)", .expected = {R"(a\"b)"}},
      // 2n backslashes: n, and the quote closes
      {.line = R"("a\\" b)", .expected = {R"(a\)", "b"}},
      // backslashes elsewhere are literal
      {.line = R"(a\b\\c)", .expected = {R"(a\b\\c)"}},
      // "" inside quotes is a literal quote
      {.line = R"("a""b")", .expected = {R"(a"b)"}},
      {.line = R"(ab"cd ef"gh)", .expected = {"abcd efgh"}},
      {.line = "  ", .expected = {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::SplitWindowsCommandLine(c.line, false), c.expected) << c.line;
  }
}

}  // namespace
