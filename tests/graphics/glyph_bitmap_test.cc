// Glyph bitmaps that a font's embedded bitmaps give in other forms than 8-bit grey.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/text_service_freetype.h"

namespace {

constexpr int kWidth = 10;
constexpr int kRows = 8;

// The level of pixel (x, row) in the test glyph, out of `levels`: a full frame around a faint
// inside (the lowest level above none, or none with one bit a pixel).
int Level(int x, int row, int levels) {
  const bool border = row == 0 || row == kRows - 1 || x == 0 || x == kWidth - 1;
  return border ? levels - 1 : (levels > 2 ? 1 : 0);
}

// A bitmap-only font (BDF) with `bits` bits a pixel and one glyph, "A", drawn by Level. Its rows
// are whole bytes of packed pixels: 2 bytes apart with one bit a pixel, where a grey bitmap of
// the same glyph takes 10.
std::string TestFont(int bits) {
  const int levels = 1 << bits;
  std::string font =
      "STARTFONT 2.3\n"
      "FONT -corvanta-frame-medium-r-normal--8-80-72-72-c-110-iso10646-1\n"
      "SIZE 8 72 72 " +
      std::to_string(bits) +
      "\n"
      "FONTBOUNDINGBOX 10 8 0 -1\n"
      "STARTPROPERTIES 4\n"
      "FONT_ASCENT 7\n"
      "FONT_DESCENT 1\n"
      "CHARSET_REGISTRY \"ISO10646\"\n"
      "CHARSET_ENCODING \"1\"\n"
      "ENDPROPERTIES\n"
      "CHARS 1\n"
      "STARTCHAR A\n"
      "ENCODING 65\n"
      "SWIDTH 1000 0\n"
      "DWIDTH 11 0\n"
      "BBX 10 8 0 -1\n"
      "BITMAP\n";
  const int rowBytes = (kWidth * bits + 7) / 8;
  for (int row = 0; row < kRows; ++row) {
    std::vector<unsigned> bytes(rowBytes, 0);
    for (int x = 0; x < kWidth; ++x) {
      const int bit = x * bits;
      bytes[bit / 8] |= static_cast<unsigned>(Level(x, row, levels)) << (8 - bits - bit % 8);
    }
    for (unsigned byte : bytes) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", byte);
      font += hex;
    }
    font += "\n";
  }
  return font + "ENDCHAR\nENDFONT\n";
}

TEST(GlyphBitmapTest, PackedGlyphBitmapsBecomeOneByteOfCoverageAPixel) {
  TextServiceFreeType service;
  for (const int bits : {1, 2, 4, 8}) {
    SCOPED_TRACE(std::to_string(bits) + " bits a pixel");
    const std::string font = TestFont(bits);
    auto face = service.createFontFromMemory(reinterpret_cast<const uint8_t*>(font.data()),
                                             font.size(), false, 8, 72, 0);
    ASSERT_NE(face, nullptr);
    GlyphInfo glyph;
    ASSERT_TRUE(face->getGlyph('A', glyph));
    ASSERT_NE(glyph.bitmap, nullptr);
    ASSERT_EQ(glyph.width, kWidth);
    ASSERT_EQ(glyph.rows, kRows);
    EXPECT_EQ(glyph.right + glyph.width + glyph.left, 11);

    const int levels = 1 << bits;
    std::vector<uint8_t> expected;
    for (int row = 0; row < kRows; ++row) {
      for (int x = 0; x < kWidth; ++x)
        expected.push_back(static_cast<uint8_t>(Level(x, row, levels) * 255 / (levels - 1)));
    }
    EXPECT_EQ(glyph.bitmap->width, kWidth);
    EXPECT_EQ(glyph.bitmap->rows, kRows);
    EXPECT_EQ(glyph.bitmap->bytes, expected);
  }
}

}  // namespace
