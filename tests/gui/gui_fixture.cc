#include "tests/gui/gui_fixture.h"

#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdlib>

namespace {

class BoxFont : public AbstractTextServiceFont {
 public:
  void getMetrics(FontMetrics& m) override {
    m = FontMetrics{};
    m.ascender = 12;
    m.descender = 3;
    m.height = 15;
    m.lineGap = 2;
    m.spaceAdvance = 4;
  }
  bool getGlyph(uint32_t codepoint, GlyphInfo& glyph) override {
    glyph = GlyphInfo{};
    if (codepoint == ' ') {
      glyph.right = 4;
      return true;
    }
    glyph.width = 8;
    glyph.rows = 10;
    glyph.left = 1;
    glyph.right = 1;
    glyph.topOffset = 2;
    glyph.bearingY = 10;
    glyph.bitmap = std::make_unique<GlyphBitmap>();
    glyph.bitmap->width = 8;
    glyph.bitmap->rows = 10;
    glyph.bitmap->bytes.assign(80, 255);
    return true;
  }
};

}  // namespace

std::unique_ptr<GraphicsFont> MakeBoxFont(float scale) {
  return std::make_unique<GraphicsFont>(std::make_shared<BoxFont>(), scale);
}

void GUITest::SetUp() {
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "needs an X display (scripts/test starts one)";
  ASSERT_TRUE(glfwInit());
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  window_ = glfwCreateWindow(kWidth, kHeight, "gui test", nullptr, nullptr);
  ASSERT_NE(window_, nullptr);
  glfwMakeContextCurrent(window_);
  makeRoot(1.0f);
}

void GUITest::makeRoot(float scale) {
  gui_.reset();
  context_ = std::make_unique<DrawCountingContext>(window_);
  context_->setScale(scale);
  context_->setDpi(static_cast<int>(96 * scale));
  ASSERT_TRUE(context_->initRenderer());
  gui_ = std::make_unique<PlayerGUI>(&commands_, context_.get());
}

void GUITest::TearDown() {
  gui_.reset();
  context_.reset();
  if (window_) {
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(window_);
  }
  window_ = nullptr;
}

void GUITest::frame() {
  ASSERT_TRUE(context_->Clear());
  gui_->render(context_.get());
  context_->flush();
}

Pixel GUITest::pixel(int x, int y) {
  unsigned char rgba[4] = {};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return Pixel{rgba[0], rgba[1], rgba[2], rgba[3]};
}

std::array<int, 4> GUITest::litBox(int threshold, std::array<int, 4> region) {
  std::vector<unsigned char> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::array<int, 4> box{-1, -1, -1, -1};
  for (int y = region[1]; y < region[3]; ++y) {
    const int row = kHeight - 1 - y;
    for (int x = region[0]; x < region[2]; ++x) {
      const unsigned char* p = &rgba[(static_cast<size_t>(row) * kWidth + x) * 4];
      if (p[0] <= threshold && p[1] <= threshold && p[2] <= threshold)
        continue;
      if (box[0] < 0) {
        box = {x, y, x + 1, y + 1};
        continue;
      }
      box[0] = std::min(box[0], x);
      box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x + 1);
      box[3] = std::max(box[3], y + 1);
    }
  }
  return box;
}

::testing::AssertionResult NearColour(const Pixel& actual, const Pixel& expected, int tolerance) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(actual[i] - expected[i]) > tolerance) {
      return ::testing::AssertionFailure()
             << "colour (" << actual[0] << ", " << actual[1] << ", " << actual[2]
             << ") is not within " << tolerance << " of (" << expected[0] << ", " << expected[1]
             << ", " << expected[2] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult NearBox(const std::array<int, 4>& actual,
                                   const std::array<int, 4>& expected,
                                   int tolerance) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(actual[i] - expected[i]) > tolerance) {
      return ::testing::AssertionFailure()
             << "box (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
             << ") is not within " << tolerance << " of (" << expected[0] << ", " << expected[1]
             << ", " << expected[2] << ", " << expected[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}
