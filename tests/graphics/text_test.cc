#include <GL/glew.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/graphics_font.h"
#include "graphics/surface_opengl.h"
#include "graphics/text_service_freetype.h"
#include "tests/graphics/gl_window_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr char kDejaVuFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::u32string Text(const std::string& ascii) {
  return std::u32string(ascii.begin(), ascii.end());
}

// Reads a whole alpha page back from its texture.
std::vector<unsigned char> PagePixels(AbstractSurface* page) {
  std::vector<unsigned char> alpha(GraphicsFont::kPageSize * GraphicsFont::kPageSize);
  glBindTexture(GL_TEXTURE_2D, static_cast<SurfaceOpenGL*>(page)->textureName(0));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return alpha;
}

TEST_F(GLWindowTest, GlyphPagePacksWithBordersRowsAndPages) {
  // 'A'..: 100 x 50 boxes, five to a row (5 * 102 = 510 <= 512), nine rows to a page (9 * 52 =
  // 468; a tenth would need 520 + 2).
  std::map<uint32_t, BoxFont::Box> boxes;
  for (uint32_t c = 0x100; c < 0x100 + 46; ++c)
    boxes[c] = {100, 50};
  GraphicsFont font(std::make_shared<BoxFont>(boxes), 1.0f);
  for (uint32_t c = 0x100; c < 0x100 + 46; ++c)
    font.placeGlyph(c, context_.get());

  auto at = [&](uint32_t c) {
    const GlyphInfo& g = font.getGlyph(c);
    return std::array<int, 3>{g.page, g.atlasX, g.atlasY};
  };
  EXPECT_EQ(at(0x100), (std::array<int, 3>{0, 1, 1}));
  EXPECT_EQ(at(0x101), (std::array<int, 3>{0, 103, 1}));
  EXPECT_EQ(at(0x104), (std::array<int, 3>{0, 409, 1}));
  EXPECT_EQ(at(0x105), (std::array<int, 3>{0, 1, 53}));  // new row
  EXPECT_EQ(at(0x100 + 44), (std::array<int, 3>{0, 409, 8 * 52 + 1}));
  EXPECT_EQ(at(0x100 + 45), (std::array<int, 3>{1, 1, 1}));  // new page
  EXPECT_EQ(font.pageCount(), 2);
  EXPECT_EQ(font.getGlyph(0x100).bitmap, nullptr);  // freed once placed

  const auto page = PagePixels(font.page(0));
  auto alpha = [&](int x, int y) { return page[static_cast<size_t>(y) * 512 + x]; };
  EXPECT_EQ(alpha(0, 0), 0);    // border
  EXPECT_EQ(alpha(1, 1), 255);  // first glyph's corner
  EXPECT_EQ(alpha(100, 50), 255);
  EXPECT_EQ(alpha(101, 1), 0);  // the borders between two glyphs
  EXPECT_EQ(alpha(102, 1), 0);
  EXPECT_EQ(alpha(103, 1), 255);
  EXPECT_EQ(alpha(1, 51), 0);  // the borders between two rows
  EXPECT_EQ(alpha(1, 52), 0);
  EXPECT_EQ(alpha(1, 53), 255);
  EXPECT_EQ(alpha(511, 511), 0);
}

TEST_F(GLWindowTest, GlyphLargerThanAPageIsLeftUnplaced) {
  LogCapture log;
  GraphicsFont font(std::make_shared<BoxFont>(std::map<uint32_t, BoxFont::Box>{{'W', {20, 511}}}),
                    1.0f);
  font.placeGlyph('W', context_.get());
  EXPECT_EQ(font.getGlyph('W').page, -1);
  EXPECT_EQ(font.pageCount(), 0);
  EXPECT_EQ(log.messagesOf("GraphicsFont::placeGlyph").size(), 1u);
  font.placeGlyph('a', context_.get());  // others still place
  EXPECT_EQ(font.getGlyph('a').page, 0);
}

TEST_F(GLWindowTest, LayoutOfBoxGlyphs) {
  // Every glyph advances 10 (1 + 8 + 1), a space 4.
  GraphicsFont font(std::make_shared<BoxFont>(std::map<uint32_t, BoxFont::Box>{}), 1.0f);
  int width = 0;
  int height = 0;
  ASSERT_TRUE(context_->measureText(Text("aaa aa"), 0, -1, &font, width, height, 0));
  EXPECT_EQ(width, 54);   // 30 + 4 + 20
  EXPECT_EQ(height, 15);  // ascender + descender

  // Wrapped at 40: "aaa" on the first line, "aa" on the second.
  width = 40;
  ASSERT_TRUE(context_->measureText(Text("aaa aa"), 0, -1, &font, width, height, 1));
  EXPECT_EQ(width, 30);
  EXPECT_EQ(height, 15 + 2 + 15);

  // One word is never broken, even when wider than the wrap width; a first word wider than the
  // width counts an empty first line.
  width = 20;
  ASSERT_TRUE(context_->measureText(Text("aaaaa"), 0, -1, &font, width, height, 1));
  EXPECT_EQ(width, 50);
  EXPECT_EQ(height, 17 + 15);

  // A count limits the text.
  ASSERT_TRUE(context_->measureText(Text("aaa aa"), 4, 1, &font, width, height, 0));
  EXPECT_EQ(width, 10);
  EXPECT_FALSE(context_->measureText(Text(""), 0, -1, &font, width, height, 0));
  EXPECT_FALSE(context_->measureText(Text("a"), 0, -1, nullptr, width, height, 0));
}

struct DrawCase {
  const char* name;
  const char* text;
  int mode;
  int width;
  std::array<int, 4> box;  // lit window pixels, text drawn at (20, 30)
};

void PrintTo(const DrawCase& c, std::ostream* out) {
  *out << c.name;
}

class DrawTextTest : public GLWindowTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawTextTest, GlyphsLandWhereTheLayoutSays) {
  const DrawCase& c = GetParam();
  GraphicsFont font(std::make_shared<BoxFont>(std::map<uint32_t, BoxFont::Box>{}), 1.0f);
  startFrame();
  context_->setTextColor(MakeColor(255, 255, 255));
  ASSERT_TRUE(context_->drawText(Text(c.text), 0, -1, &font, 20, 30, c.width, c.mode));
  context_->flush();
  EXPECT_EQ(litBox(), c.box);
}

const DrawCase kDrawCases[] = {
    // Glyph boxes start 1 pixel after the pen (left bearing) and are 8 x 10.
    {.name = "single_line", .text = "aaa aa", .mode = 0, .width = 10, .box = {21, 30, 73, 40}},
    // Line of 30 within 100: starts at 20 + 70 / 2.
    {.name = "centred", .text = "aaa", .mode = 2, .width = 100, .box = {56, 30, 84, 40}},
    // Two lines, the second 17 lower; the first spread to the full 100.
    {.name = "justified",
     .text = "aa aa aa aa aa aa aa aa",
     .mode = 4,
     .width = 100,
     .box = {21, 30, 119, 57}},
    {.name = "left_wrapped", .text = "aaa aaa", .mode = 1, .width = 50, .box = {21, 30, 49, 57}},
};

INSTANTIATE_TEST_SUITE_P(Modes,
                         DrawTextTest,
                         ::testing::ValuesIn(kDrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GLWindowTest, DrawingBreaksLinesWhereMeasuringDoes) {
  // "aaa" ends at 30 and its space at 34; "aa" would end at 54. At widths 50 to 53 the second
  // word only fits when the space between the words is left out, which drawing once did.
  GraphicsFont font(std::make_shared<BoxFont>(std::map<uint32_t, BoxFont::Box>{}), 1.0f);
  for (int limit = 48; limit <= 56; ++limit) {
    SCOPED_TRACE("wrap width " + std::to_string(limit));
    int width = limit;
    int height = 0;
    ASSERT_TRUE(context_->measureText(Text("aaa aa"), 0, -1, &font, width, height, 1));
    startFrame();
    ASSERT_TRUE(context_->drawText(Text("aaa aa"), 0, -1, &font, 20, 30, limit, 1));
    context_->flush();
    const auto box = litBox();
    EXPECT_LE(box[2], 20 + limit);
    EXPECT_EQ(box[3] - 30, height - 5);  // glyphs are 10 of the line's 15 rows tall
    EXPECT_EQ(height, limit < 54 ? 32 : 15);
  }
}

TEST_F(GLWindowTest, AMeasuredRunEndsWhereDrawingMovesThePenAtAnyScale) {
  // Labels draw a text as runs, each placed at the previous run's measured end: at scale 1.5 the
  // glyphs' own steps round differently from their whole advances, and words ran together or
  // apart when measuring used the one and drawing the other.
  for (float scale : {1.0f, 1.25f, 1.5f}) {
    SCOPED_TRACE(scale);
    GraphicsFont font(std::make_shared<BoxFont>(std::map<uint32_t, BoxFont::Box>{}), scale);
    context_->setScale(scale);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(context_->measureText(Text("aaa"), 0, -1, &font, width, height, 0));
    startFrame();
    ASSERT_TRUE(context_->drawText(Text("aaaa"), 0, -1, &font, 10, 10, 0, 0));
    context_->flush();
    const auto whole = litBox();
    startFrame();
    ASSERT_TRUE(context_->drawText(Text("aaa"), 0, -1, &font, 10, 10, 0, 0));
    ASSERT_TRUE(context_->drawText(Text("a"), 0, -1, &font, 10 + width, 10, 0, 0));
    context_->flush();
    EXPECT_EQ(litBox(), whole);
  }
  context_->setScale(1.0f);
}

TEST_F(GLWindowTest, ScaledFontPlacesGlyphsInWindowPixels) {
  // Top offset 9 at scale 1.5 is stored as 6, so a glyph drawn at y = 10 lands at (10 + 6) * 1.5.
  GraphicsFont font(std::make_shared<BoxFont>(std::map<uint32_t, BoxFont::Box>{}, 9), 1.5f);
  EXPECT_EQ(font.getGlyph('a').topOffset, 6);
  EXPECT_EQ(font.getGlyph('a').topOffset, 6);  // looked up again: unchanged
  context_->setScale(1.5f);
  startFrame();
  ASSERT_TRUE(context_->drawText(Text("a"), 0, -1, &font, 10, 10, 100, 0));
  context_->flush();
  // x: (10 + 1) * 1.5 = 16; the bitmap is drawn at its own size in window pixels.
  EXPECT_EQ(litBox(), (std::array<int, 4>{16, 24, 24, 34}));
  EXPECT_EQ(context_->scale(), 1.5f);  // restored after the glyphs
}

TEST_F(GLWindowTest, RedrawingTheSameTextUploadsNothing) {
  GraphicsFont font(std::make_shared<BoxFont>(std::map<uint32_t, BoxFont::Box>{}), 1.0f);
  const std::u32string text = Text("the quick brown fox jumps over the lazy dog");
  startFrame();
  context_->drawText(text, 0, -1, &font, 0, 0, 300, 1);
  context_->flush();
  const int first = context_->uploads;
  EXPECT_GT(first, 0);
  for (int frame = 0; frame < 3; ++frame) {
    startFrame();
    context_->drawText(text, 0, -1, &font, 0, 0, 300, 1);
    context_->flush();
  }
  EXPECT_EQ(context_->uploads, first);
  EXPECT_EQ(font.pageCount(), 1);
}

// Real fonts through FreeType: from a file, from memory and from fontconfig.
class FreeTypeTest : public GLWindowTest {
 protected:
  TextServiceFreeType service_;
};

TEST_F(FreeTypeTest, MeasuredTextMatchesDrawnText) {
  std::shared_ptr<AbstractTextServiceFont> face = service_.createFont("DejaVu Sans", 12, 96, 0);
  ASSERT_NE(face, nullptr);
  GraphicsFont font(face, 1.0f);
  const std::u32string text = Text("Hamburgefonstiv quick brown");
  int width = 0;
  int height = 0;
  ASSERT_TRUE(context_->measureText(text, 0, -1, &font, width, height, 0));
  startFrame();
  context_->setTextColor(MakeColor(255, 255, 255));
  ASSERT_TRUE(context_->drawText(text, 0, -1, &font, 10, 20, 300, 0));
  context_->flush();
  const auto box = litBox(100);
  // The ink starts at the first glyph's bearing and ends before the last advance ends.
  EXPECT_NEAR(box[0], 10, 2);
  EXPECT_LE(box[2], 10 + width);
  EXPECT_GE(box[2], 10 + width - 3);
  EXPECT_GE(box[1], 20);
  EXPECT_LE(box[3], 20 + height);
  EXPECT_GE(box[3] - box[1], height / 2);

  // Wrapped in a narrow box: the last drawn line ends inside the measured height.
  width = 150;
  ASSERT_TRUE(context_->measureText(text, 0, -1, &font, width, height, 1));
  FontMetrics metrics;
  font.getMetrics(metrics);
  EXPECT_GE(height, 2 * metrics.height + metrics.lineGap);
  startFrame();
  ASSERT_TRUE(context_->drawText(text, 0, -1, &font, 10, 20, 150, 1));
  context_->flush();
  const auto wrapped = litBox(100);
  EXPECT_LE(wrapped[2], 10 + width);
  EXPECT_LE(wrapped[3], 20 + height);
  EXPECT_GT(wrapped[3], 20 + height - metrics.height);
}

TEST_F(FreeTypeTest, FontsFromFileMemoryAndSystemAgree) {
  std::ifstream in(kDejaVuFile, std::ios::binary);
  ASSERT_TRUE(in) << kDejaVuFile << " (fonts-dejavu-core) is missing";
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto fromMemory = service_.createFontFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                  bytes.size(), false, 14, 96, 0);
  auto fromFile = service_.createFont(kDejaVuFile, 14, 96, 0);
  auto fromSystem = service_.createFont("DejaVu Sans", 14, 96, 0);
  ASSERT_TRUE(fromMemory && fromFile && fromSystem);
  FontMetrics a, b, c;
  fromMemory->getMetrics(a);
  fromFile->getMetrics(b);
  fromSystem->getMetrics(c);
  EXPECT_EQ(a.ascender, b.ascender);
  EXPECT_EQ(a.ascender, c.ascender);
  EXPECT_GT(a.ascender, 10);
  EXPECT_GT(a.spaceAdvance, 0);
  GlyphInfo g;
  ASSERT_TRUE(fromFile->getGlyph('M', g));
  ASSERT_NE(g.bitmap, nullptr);
  EXPECT_EQ(g.bitmap->bytes.size(), static_cast<size_t>(g.width) * g.rows);
  GlyphInfo same;
  ASSERT_TRUE(fromMemory->getGlyph('M', same));
  EXPECT_EQ(same.width, g.width);
  EXPECT_EQ(same.right + same.width + same.left, g.right + g.width + g.left);
  EXPECT_GT(g.right + g.width + g.left, g.width);
  GlyphInfo space;
  ASSERT_TRUE(fromFile->getGlyph(' ', space));
  EXPECT_EQ(space.bitmap, nullptr);
  EXPECT_EQ(space.page, -1);
  // A codepoint the face lacks comes out as its missing-glyph box.
  GlyphInfo missing;
  ASSERT_TRUE(fromFile->getGlyph(0x10FFFD, missing));
  EXPECT_NE(missing.bitmap, nullptr);
}

TEST_F(FreeTypeTest, BadFontsAreLoggedAndGiveNull) {
  TempFolder folder;
  const auto notAFont = folder.write("notes.ttf", "this is not a font at all");
  LogCapture log;
  EXPECT_EQ(service_.createFont((folder.path() / "missing.ttf").string(), 12, 96, 0), nullptr);
  EXPECT_EQ(service_.createFont(notAFont.string(), 12, 96, 0), nullptr);
  const std::string garbage(64, 'x');
  EXPECT_EQ(service_.createFontFromMemory(reinterpret_cast<const uint8_t*>(garbage.data()),
                                          garbage.size(), false, 12, 96, 0),
            nullptr);
  EXPECT_EQ(log.messagesOf("TextServiceFontFreeType::TextServiceFontFreeType"),
            (std::vector<std::string>{
                "Failed to load font file: " + (folder.path() / "missing.ttf").string(),
                "Font format not supported", "Failed to load font from memory"}));
}

}  // namespace
