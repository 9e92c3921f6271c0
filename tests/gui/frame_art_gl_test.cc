// The frame pieces of the "controls" atlas, drawn by the real renderer the way the painter draws a
// button (nine pieces, corners unscaled, edges and centre stretched, 5 pixels outside the widget),
// make one frame: along its straight parts no seam shows where a corner meets an edge or an edge
// meets the centre, at display scale 1 and 1.5.
#include <GL/glew.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/load_memory.h"
#include "gui/player_gui_constants.h"
#include "tests/graphics/gl_window_fixture.h"

namespace {

struct Region {
  int x, y, w, h;
};

struct FrameCase {
  const char* name;
  int corner;
  // Nine: top-left, top, top-right, left, centre, right, bottom-left, bottom, bottom-right
  const Region* pieces;
  float scale;
};

void PrintTo(const FrameCase& c, std::ostream* out) {
  *out << c.name;
}

const Region kButtonNormal[9] = {{1, 471, 10, 10}, {13, 447, 4, 10}, {1, 459, 10, 10},
                                 {95, 1, 10, 4},   {131, 1, 4, 4},   {1, 507, 10, 4},
                                 {1, 447, 10, 10}, {13, 435, 4, 10}, {1, 435, 10, 10}};
const Region kButtonHovered[9] = {{35, 1, 10, 10},  {13, 471, 4, 10}, {23, 1, 10, 10},
                                  {107, 1, 10, 4},  {131, 7, 4, 4},   {95, 7, 10, 4},
                                  {1, 495, 10, 10}, {13, 459, 4, 10}, {1, 483, 10, 10}};
const Region kBorderPressed[9] = {{1, 243, 20, 20}, {13, 311, 4, 20}, {1, 221, 20, 20},
                                  {1, 339, 20, 4},  {125, 7, 4, 4},   {1, 333, 20, 4},
                                  {1, 199, 20, 20}, {7, 311, 4, 20},  {1, 177, 20, 20}};

class FrameArtTest : public GLWindowTest, public ::testing::WithParamInterface<FrameCase> {
 protected:
  // The window's pixels, origin top left, R G B A.
  std::vector<unsigned char> readWindow() {
    std::vector<unsigned char> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
};

TEST_P(FrameArtTest, PiecesJoinWithoutSeams) {
  const FrameCase& c = GetParam();
  const ImageBlob blob = PlayerGUIConstants::getSurface("controls");
  std::unique_ptr<AbstractSurface> controls = loadMemory(context_.get(), blob.data, blob.length);
  ASSERT_NE(controls, nullptr);
  context_->setScale(c.scale);
  startFrame();
  context_->setColor(MakeColor(255, 255, 255));

  // A 120 x 60 widget at (30, 30) in logical pixels.
  const int k = c.corner;
  const int o = 5;
  const int a = 30 - o, e = a + k, g = 150 + o - k, cRight = 150 + o;
  const int b = 30 - o, f = b + k, h = 90 + o - k, d = 90 + o;
  const int columns[4] = {a, e, g, cRight};
  const int rows[4] = {b, f, h, d};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const Region& r = c.pieces[row * 3 + column];
      controls->drawRegion(columns[column], rows[row], columns[column + 1] - columns[column],
                           rows[row + 1] - rows[row], r.x, r.y, r.w, r.h);
    }
  }
  context_->flush();
  const std::vector<unsigned char> rgba = readWindow();
  auto red = [&](int x, int y) {
    return static_cast<int>(rgba[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4]);
  };

  // Window pixels of the straight parts, across the seams at E and G (F and H): the corners'
  // rounding ends one texel before the corner piece does, and a pixel is straight when its
  // bilinear sample no longer reaches the texel before that.
  const float s = c.scale;
  auto firstStraight = [s](int seam) {
    return static_cast<int>(std::ceil((seam - 0.5f) * s - 0.5f));
  };
  auto lastStraight = [s](int seam) {
    return static_cast<int>(std::floor((seam + 0.5f) * s - 0.5f));
  };
  const int straightFrom = firstStraight(e);
  const int straightTo = lastStraight(g);
  const int straightTop = firstStraight(f);
  const int straightBottom = lastStraight(h);
  int checked = 0;
  for (int y = static_cast<int>(b * s); y < static_cast<int>(d * s); ++y) {
    const int expected = red(straightFrom, y);
    for (int x = straightFrom; x <= straightTo; ++x) {
      ASSERT_NEAR(red(x, y), expected, 3) << "row " << y << " column " << x;
      ++checked;
    }
  }
  for (int x = static_cast<int>(a * s); x < static_cast<int>(cRight * s); ++x) {
    const int expected = red(x, straightTop);
    for (int y = straightTop; y <= straightBottom; ++y) {
      ASSERT_NEAR(red(x, y), expected, 3) << "column " << x << " row " << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000);
  // And the frame is there: the middle is lit, the window outside the frame is not.
  EXPECT_GT(red(static_cast<int>(90 * s), static_cast<int>(60 * s)), 0);
  EXPECT_EQ(red(static_cast<int>(10 * s), static_cast<int>(10 * s)), 0);
}

const FrameCase kFrameCases[] = {
    {.name = "button_normal", .corner = 10, .pieces = kButtonNormal, .scale = 1.0f},
    {.name = "button_hovered_scaled", .corner = 10, .pieces = kButtonHovered, .scale = 1.5f},
    {.name = "border_pressed", .corner = 20, .pieces = kBorderPressed, .scale = 1.0f},
    {.name = "border_pressed_scaled", .corner = 20, .pieces = kBorderPressed, .scale = 1.5f},
};

INSTANTIATE_TEST_SUITE_P(Frames,
                         FrameArtTest,
                         ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
