// The Painter's fills, outlines, frames and focus mark, read back at display scales 1.0 and 1.5.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/atlas_regions.h"
#include "gui/embedded_assets.h"
#include "gui/painter.h"
#include "gui/png_decoder.h"
#include "tests/gui/gui_fixture.h"

namespace {

constexpr Color kRed = 0xff0000ff;
constexpr Color kCyan = 0xffd4b916;  // the skin's button colour

class PainterTest : public GUITest, public ::testing::WithParamInterface<float> {
 protected:
  void SetUp() override {
    GUITest::SetUp();
    if (IsSkipped())
      return;
    makeRoot(GetParam());
    ASSERT_TRUE(context_->Clear());
  }
  // A logical coordinate in window pixels.
  int px(int logical) const { return static_cast<int>(static_cast<float>(logical) * GetParam()); }
  std::array<int, 4> scaled(int x0, int y0, int x1, int y1) const {
    return {px(x0), px(y0), px(x1), px(y1)};
  }
  void drawAndFlush(const std::function<void(Painter&)>& draw) {
    draw(gui_->painter());
    context_->flush();
  }
};

TEST_P(PainterTest, FillCoversExactlyItsRectangleInOneColour) {
  drawAndFlush([&](Painter& painter) {
    context_->setColor(kRed);
    painter.fillRect(context_.get(), Rect{10, 10, 40, 20});
  });
  EXPECT_EQ(litBox(), scaled(10, 10, 50, 30));
  // Even at the edges of a stretch, no blending with what surrounds the patch in the atlas.
  for (auto [x, y] : {std::pair{px(10), px(10)}, {px(50) - 1, px(30) - 1}, {px(30), px(20)}})
    EXPECT_TRUE(NearColour(pixel(x, y), Pixel{255, 0, 0}, 1)) << x << "," << y;
  EXPECT_EQ(context_->drawCalls, 1);
}

TEST_P(PainterTest, OutlineStripsGrowByTheGap) {
  drawAndFlush([&](Painter& painter) {
    context_->setColor(0xffffffff);
    painter.drawOutline(context_.get(), Rect{100, 20, 40, 20}, 2, 4);
  });
  // Grown to (96, 16, 48 x 28): the bottom and right strips lie just outside it.
  EXPECT_EQ(litBox(), scaled(96, 16, 146, 46));
  EXPECT_TRUE(NearColour(pixel(px(97), px(30)), Pixel{255, 255, 255}, 1));   // left strip
  EXPECT_TRUE(NearColour(pixel(px(145), px(45)), Pixel{255, 255, 255}, 1));  // corner
  EXPECT_TRUE(NearColour(pixel(px(120), px(30)), Pixel{0, 0, 0}, 1));        // hollow
}

TEST_P(PainterTest, FramesShowTheirRimOnTheRectangleAndTakeTheTint) {
  drawAndFlush([&](Painter& painter) {
    context_->setColor(kCyan);
    painter.drawFrame(context_.get(), Rect{40, 40, 60, 30}, false, false);
    painter.drawBorderFrame(context_.get(), Rect{160, 40, 80, 50}, false, false);
    // A zero size counts as the frame's smallest.
    painter.drawFrame(context_.get(), Rect{40, 120, 0, 0}, false, false);
  });
  // The pieces reach 5 pixels past the rectangle with a faint shadow (FrameCellTest checks them
  // pixel by pixel); the rim is the rectangle.
  EXPECT_TRUE(NearBox(litBox(64, scaled(0, 0, 150, 100)), scaled(40, 40, 100, 70), 1));
  EXPECT_TRUE(NearBox(litBox(64, scaled(150, 0, 300, 110)), scaled(160, 40, 240, 90), 1));
  EXPECT_TRUE(NearBox(litBox(64, scaled(0, 100, 150, 200)), scaled(40, 120, 54, 134), 1));
  // The button frame's body is the tint at the normal piece's opacity.
  const double body = 214.0 / 255.0;
  const Pixel tinted{static_cast<int>(22 * body), static_cast<int>(185 * body),
                     static_cast<int>(212 * body)};
  EXPECT_TRUE(NearColour(pixel(px(70), px(55)), tinted, 2));
  EXPECT_EQ(context_->drawCalls, 1);
}

TEST_P(PainterTest, FocusMarkIsTranslucentWhite) {
  drawAndFlush([&](Painter& painter) {
    context_->setColor(kRed);
    painter.drawFocusMark(context_.get(), Rect{20, 20, 30, 10});
  });
  EXPECT_EQ(context_->color(), 0x60ffffffu);
  EXPECT_EQ(litBox(), scaled(20, 20, 50, 30));
  EXPECT_TRUE(NearColour(pixel(px(30), px(25)), Pixel{0x60, 0x60, 0x60}, 2));
}

INSTANTIATE_TEST_SUITE_P(Scales, PainterTest, ::testing::Values(1.0f, 1.5f), [](const auto& info) {
  return info.param == 1.0f ? std::string("scale_1_0") : std::string("scale_1_5");
});

}  // namespace

namespace {

// At scale 1.0 every corner piece is drawn texel for texel, and edges and centres are stretched
// copies of a piece's middle: each cell must show exactly its piece of the atlas, in the state's
// set. White tint on black, so a window pixel's colour is the piece's coverage.
struct Cell {
  const char* name;
  int x, y;  // window position of the cell's first pixel
  int width, height;
  int piece;  // index in FramePieces order
};

class FrameCellTest : public GUITest, public ::testing::WithParamInterface<std::pair<bool, int>> {};

TEST_P(FrameCellTest, EveryCellShowsItsPieceOfTheAtlas) {
  const bool border = GetParam().first;
  const int state = GetParam().second;
  DecodedPng atlas;
  std::string error;
  ASSERT_EQ(DecodePng(kEmbeddedControlsAtlas, kEmbeddedControlsAtlasSize, atlas, error),
            PngDecodeResult::kDecoded);
  auto coverage = [&](int x, int y) {
    return atlas.pixels[(static_cast<size_t>(y) * 512 + x) * 4 + 3];
  };

  const Rect rect = border ? Rect{160, 40, 80, 50} : Rect{40, 40, 60, 30};
  ASSERT_TRUE(context_->Clear());
  context_->setColor(0xffffffff);
  if (border)
    gui_->painter().drawBorderFrame(context_.get(), rect, state == kFramePressed,
                                    state == kFrameHovered);
  else
    gui_->painter().drawFrame(context_.get(), rect, state == kFramePressed, state == kFrameHovered);
  context_->flush();

  // Columns A, E, G, C and rows B, F, H, D of the nine cells.
  const int k = border ? 20 : 10;
  const int a = rect.x - 5, e = a + k, c = rect.x + rect.width + 5, g = c - k;
  const int b = rect.y - 5, f = b + k, d = rect.y + rect.height + 5, h = d - k;
  const Cell cells[] = {
      {.name = "top-left", .x = a, .y = b, .width = k, .height = k, .piece = 0},
      {.name = "top", .x = e, .y = b, .width = g - e, .height = k, .piece = 1},
      {.name = "top-right", .x = g, .y = b, .width = k, .height = k, .piece = 2},
      {.name = "left", .x = a, .y = f, .width = k, .height = h - f, .piece = 3},
      {.name = "centre", .x = e, .y = f, .width = g - e, .height = h - f, .piece = 4},
      {.name = "right", .x = g, .y = f, .width = k, .height = h - f, .piece = 5},
      {.name = "bottom-left", .x = a, .y = h, .width = k, .height = k, .piece = 6},
      {.name = "bottom", .x = e, .y = h, .width = g - e, .height = k, .piece = 7},
      {.name = "bottom-right", .x = g, .y = h, .width = k, .height = k, .piece = 8},
  };
  const FramePieces& set = (border ? kBorderFramePieces : kFramePieces)[state];
  const AtlasRegion pieces[] = {set.topLeft,    set.top,    set.topRight,
                                set.left,       set.centre, set.right,
                                set.bottomLeft, set.bottom, set.bottomRight};
  for (const Cell& cell : cells) {
    const AtlasRegion& piece = pieces[cell.piece];
    for (int j = 0; j < cell.height; ++j) {
      for (int i = 0; i < cell.width; ++i) {
        // Stretched axes repeat the piece's middle texel.
        const int u = cell.width == piece.w ? i : piece.w / 2;
        const int v = cell.height == piece.h ? j : piece.h / 2;
        const int expected = coverage(piece.x + u, piece.y + v);
        const Pixel actual = pixel(cell.x + i, cell.y + j);
        ASSERT_TRUE(NearColour(actual, Pixel{expected, expected, expected}, 2))
            << cell.name << " pixel " << i << "," << j;
      }
    }
  }
}

std::string FrameCaseName(const ::testing::TestParamInfo<std::pair<bool, int>>& info) {
  static const char* const kStates[] = {"normal", "hovered", "pressed"};
  return std::string(info.param.first ? "border_" : "frame_") + kStates[info.param.second];
}

INSTANTIATE_TEST_SUITE_P(KindsAndStates,
                         FrameCellTest,
                         ::testing::Values(std::make_pair(false, int(kFrameNormal)),
                                           std::make_pair(false, int(kFrameHovered)),
                                           std::make_pair(false, int(kFramePressed)),
                                           std::make_pair(true, int(kFrameNormal)),
                                           std::make_pair(true, int(kFrameHovered)),
                                           std::make_pair(true, int(kFramePressed))),
                         FrameCaseName);

}  // namespace
