// The digests that name store objects and that file lists give: the standard ones, whether the
// bytes come at once or in pieces.

#include "release/content_digests.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ContentDigestsTest, AreTheStandardDigestsWhetherTheBytesComeAtOnceOrInPieces) {
  struct Case {
    std::string bytes;
    const char* sha256;
    const char* md5;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       "900150983cd24fb0d6963f7d28e17f72"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Sha256Hex(c.bytes), c.sha256);
    ContentDigests digests;
    for (char byte : c.bytes)
      digests.update(&byte, 1);
    std::string sha256;
    std::string md5;
    ASSERT_TRUE(digests.finish(&sha256, &md5));
    EXPECT_EQ(sha256, c.sha256);
    EXPECT_EQ(md5, c.md5);
  }
}

}  // namespace
