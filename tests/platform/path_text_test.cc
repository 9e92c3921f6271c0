#include "platform/path_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = boost::filesystem;

struct PathTextCase {
  fs::path path;
  std::string text;  // what PathText gives; PathToUtf8 fails where it is "bad unicode"
};

#if defined(_WIN32)
const std::vector<PathTextCase> kCases = {
    {L"", ""},
    {L"C:\\plain\\name.txt", "C:\\plain\\name.txt"},
    // Greek, and a character beyond U+FFFF (a surrogate pair).
    {L"C:\\\x03b1\x03b2\\\xD83D\xDE00.bin", "C:\\\xce\xb1\xce\xb2\\\xf0\x9f\x98\x80.bin"},
    // Unpaired surrogates, which NTFS allows in a name: a high one inside and at the end, a low
    // one alone, and the pair's halves the wrong way round.
    {L"C:\\bad\xD800name", "bad unicode"},
    {L"C:\\bad\xDBFF", "bad unicode"},
    {L"C:\\bad\xDC00name", "bad unicode"},
    {L"C:\\bad\xDE00\xD83D", "bad unicode"},
};
#else
const std::vector<PathTextCase> kCases = {
    {"", ""},
    {"/plain/name.txt", "/plain/name.txt"},
    {"/\xce\xb1\xce\xb2/\xf0\x9f\x98\x80.bin", "/\xce\xb1\xce\xb2/\xf0\x9f\x98\x80.bin"},
    // A Linux name is bytes: what is not UTF-8 is passed on as it is.
    {"/bad\xff\xfename", "/bad\xff\xfename"},
};
#endif

TEST(PathTextTest, NamesAreUtf8TextOrBadUnicodeWithoutThrowing) {
  for (const PathTextCase& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::PathText(c.path), c.text);
    std::string text;
    const bool converted = platform::PathToUtf8(c.path, &text);
    EXPECT_EQ(converted, c.text != "bad unicode");
    if (converted) {
      EXPECT_EQ(text, c.text);
    }
  }
}

}  // namespace
