// The names of store objects and the URLs they are served at.

#include <string>

#include <gtest/gtest.h>

#include "release/store_layout.h"

namespace {

// Four characters plus sixty make the 64 hex digits of a SHA-256 digest, and the leading "3f" is
// what the object's folder must be named.
const std::string kSha = "3fa4" + std::string(60, 'b');

TEST(StoreLayoutTest, ObjectsLieBelowTheirDigestsFirstTwoDigits) {
  EXPECT_EQ(StoreObjectPath(kSha), "objects/3f/" + kSha);
  EXPECT_EQ(StoreObjectUrl("https://cdn.example/corvanta", kSha),
            "https://cdn.example/corvanta/.store/objects/3f/" + kSha);
}

TEST(StoreLayoutTest, DigestsAreLowerCaseHexOfTheirLength) {
  struct Case {
    std::string text;
    bool sha256;
    bool md5;
  };
  // Lengths 63 and 65 straddle the accepted 64. The row ending in "g" has the 32 characters of an
  // MD5 digest, so only its last character can get it refused.
  const Case cases[] = {
      {kSha, true, false},
      {std::string(32, '0'), false, true},
      {"0123456789abcdef0123456789abcdef", false, true},
      {"0123456789ABCDEF0123456789ABCDEF", false, false},
      {std::string(63, 'a'), false, false},
      {std::string(65, 'a'), false, false},
      {std::string(31, 'a') + "g", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSha256Hex(c.text), c.sha256) << c.text;
    EXPECT_EQ(IsMd5Hex(c.text), c.md5) << c.text;
  }
}

}  // namespace
