// What the skin's text and outlines look like at display scales other than 1.0, read back as
// pixels: letters spaced by the fonts' own advances, outlines one window pixel on every side, and
// text of its size whatever DPI the display claims.

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/graphics_font.h"
#include "graphics/utf8_to_codepoints.h"
#include "gui/painter.h"
#include "tests/gui/gui_fixture.h"

namespace {

constexpr int kInkThreshold = 100;

struct SpacingCase {
  float scale;
  const char* font;
  const char* word;
};

void PrintTo(const SpacingCase& c, std::ostream* out) {
  *out << c.font << " \"" << c.word << "\" at " << c.scale;
}

class GlyphSpacingTest : public GUITest, public ::testing::WithParamInterface<SpacingCase> {};

// Each prefix of the word is drawn alone from the same place; the rightmost ink of a prefix is its
// last letter's, so the letter's bitmap stands where that ink ends less the bitmap's own inked
// width. Between two letters that position moves by the first one's advance, as the font has it,
// give or take one pixel.
TEST_P(GlyphSpacingTest, LettersStandWhereTheFontsAdvancesPutThem) {
  const SpacingCase& c = GetParam();
  makeRoot(c.scale);
  GraphicsFont* font = gui_->font(c.font);
  ASSERT_NE(font, nullptr);
  const std::u32string word = Utf8ToCodepoints(c.word);
  // Read before drawing: placing a glyph in its atlas page frees its bitmap.
  struct Metrics {
    int left;
    int advance;
  };
  std::vector<Metrics> glyphs;
  std::vector<int> inkEnd;  // one past the last bitmap column with ink
  for (char32_t codepoint : word) {
    const GlyphInfo& glyph = font->getGlyph(codepoint);
    ASSERT_NE(glyph.bitmap, nullptr) << static_cast<char>(codepoint);
    int end = 0;
    for (int column = 0; column < glyph.bitmap->width; ++column) {
      for (int row = 0; row < glyph.bitmap->rows; ++row) {
        if (glyph.bitmap->bytes[static_cast<size_t>(row) * glyph.bitmap->width + column] >
            kInkThreshold)
          end = column + 1;
      }
    }
    inkEnd.push_back(end);
    glyphs.push_back(Metrics{glyph.left, glyph.left + glyph.width + glyph.right});
  }

  std::vector<int> origins;
  int before = -1;
  for (size_t count = 1; count <= word.size(); ++count) {
    ASSERT_TRUE(context_->Clear());
    context_->setTextColor(0xffffffff);
    context_->drawText(word, 0, static_cast<int>(count), font, 21, 30, 0,
                       AbstractGraphicsContext::kTextSingleLine);
    context_->flush();
    const int right = litBox(kInkThreshold)[2];
    ASSERT_GT(right, before) << "the ink of \"" << c.word << "\" up to letter " << count
                             << " does not end with that letter";
    before = right;
    origins.push_back(right - inkEnd[count - 1]);
  }
  for (size_t k = 0; k + 1 < word.size(); ++k) {
    const Metrics& a = glyphs[k];
    const Metrics& b = glyphs[k + 1];
    EXPECT_NEAR(origins[k + 1] - origins[k], a.advance - a.left + b.left, 1)
        << "between '" << c.word[k] << "' and '" << c.word[k + 1] << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(SkinFonts,
                         GlyphSpacingTest,
                         ::testing::Values(SpacingCase{1.25f, "default", "Failed"},
                                           SpacingCase{1.25f, "default", "Internet"},
                                           SpacingCase{1.25f, "default", "Corvanta"},
                                           SpacingCase{1.25f, "updater-bold", "Install"},
                                           SpacingCase{1.5f, "default", "Failed"},
                                           SpacingCase{1.5f, "default", "Internet"},
                                           SpacingCase{1.5f, "updater-bold", "Install"}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.font) + "_" + info.param.word +
                                              "_" + (info.param.scale == 1.25f ? "1_25" : "1_5");
                           for (char& ch : name) {
                             if (ch == '-')
                               ch = '_';
                           }
                           return name;
                         });

class OutlineTest : public GUITest, public ::testing::WithParamInterface<float> {};

// A one-pixel outline is one window pixel on each of its four sides, wherever the rectangle falls
// at this scale: across each side, the lit run is one pixel long.
TEST_P(OutlineTest, EverySideIsOneWindowPixel) {
  makeRoot(GetParam());
  const float scale = GetParam();
  for (const Rect rect : {Rect{20, 20, 60, 30}, Rect{101, 61, 61, 29}, Rect{162, 121, 43, 43},
                          Rect{43, 183, 77, 22}}) {
    SCOPED_TRACE(std::to_string(rect.x) + "," + std::to_string(rect.y));
    ASSERT_TRUE(context_->Clear());
    context_->setColor(0xffffffff);
    gui_->painter().drawOutline(context_.get(), rect, 1, 0);
    context_->flush();
    const int middleX = static_cast<int>(static_cast<float>(rect.x + rect.width / 2) * scale);
    const int middleY = static_cast<int>(static_cast<float>(rect.y + rect.height / 2) * scale);
    const int x0 = static_cast<int>(static_cast<float>(rect.x) * scale);
    const int y0 = static_cast<int>(static_cast<float>(rect.y) * scale);
    const int x1 = static_cast<int>(static_cast<float>(rect.x + rect.width) * scale);
    const int y1 = static_cast<int>(static_cast<float>(rect.y + rect.height) * scale);
    auto lit = [&](std::array<int, 4> region) {
      const auto box = litBox(64, region);
      return box[0] < 0 ? 0 : (box[2] - box[0]) * (box[3] - box[1]);
    };
    EXPECT_EQ(lit({middleX, y0 - 3, middleX + 1, y0 + 4}), 1) << "top";
    EXPECT_EQ(lit({middleX, y1 - 3, middleX + 1, y1 + 4}), 1) << "bottom";
    EXPECT_EQ(lit({x0 - 3, middleY, x0 + 4, middleY + 1}), 1) << "left";
    EXPECT_EQ(lit({x1 - 3, middleY, x1 + 4, middleY + 1}), 1) << "right";
  }
}

INSTANTIATE_TEST_SUITE_P(Scales,
                         OutlineTest,
                         ::testing::Values(1.0f, 1.25f, 1.5f),
                         [](const auto& info) {
                           return info.param == 1.0f    ? std::string("scale_1_0")
                                  : info.param == 1.25f ? std::string("scale_1_25")
                                                        : std::string("scale_1_5");
                         });

// The skin's fonts are sized at the display's DPI, but at no less than 96: a display that claims
// 1 (or 0, or 50) would otherwise draw every text too small to see.
TEST_F(GUITest, TextKeepsItsSizeAtAVeryLowDpi) {
  FontMetrics usual;
  gui_->font("default")->getMetrics(usual);
  ASSERT_GT(usual.ascender, 5);
  for (int dpi : {0, 1, 50}) {
    SCOPED_TRACE(dpi);
    makeRoot(1.0f);
    context_->setDpi(dpi);
    GraphicsFont* font = gui_->font("default");
    ASSERT_NE(font, nullptr);
    FontMetrics metrics;
    font->getMetrics(metrics);
    EXPECT_EQ(metrics.ascender, usual.ascender);
    ASSERT_TRUE(context_->Clear());
    context_->setTextColor(0xffffffff);
    context_->drawText(Utf8ToCodepoints("Loading..."), 0, -1, font, 20, 20, 0,
                       AbstractGraphicsContext::kTextSingleLine);
    context_->flush();
    const auto box = litBox();
    EXPECT_GE(box[2] - box[0], 40) << "no text to see";
    EXPECT_GE(box[3] - box[1], usual.ascender / 2);
  }
}

}  // namespace
