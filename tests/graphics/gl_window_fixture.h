#ifndef TESTS_GRAPHICS_GL_WINDOW_FIXTURE_H_
#define TESTS_GRAPHICS_GL_WINDOW_FIXTURE_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/abstract_text_service.h"
#include "graphics/graphics_context_opengl_glfw.h"
#include "graphics/surface_opengl.h"

struct GLFWwindow;

// A graphics context that counts what reaches OpenGL: flushes, draw calls and surface uploads.
class CountingContext : public GraphicsContextOpenGLGLFW {
 public:
  using GraphicsContextOpenGLGLFW::GraphicsContextOpenGLGLFW;

  bool flush() override;
  bool drawIndexed(int firstIndex, int indexCount, int vertexCount, int baseVertex) override;
  std::unique_ptr<AbstractSurface> createSurface() override;

  int flushes = 0;
  int drawCalls = 0;
  int uploads = 0;
  // Batches (surface, vertex count) seen by the flushes, in order.
  std::vector<std::pair<AbstractSurface*, int>> flushedBatches;
};

using Pixel = std::array<int, 4>;  // R, G, B, A

// A font whose glyphs are solid boxes of chosen sizes: left bearing 1, right bearing 1, advance
// width + 2, top offset `top`. Space (32) is an empty advance of 4.
class BoxFont : public AbstractTextServiceFont {
 public:
  struct Box {
    int width;
    int rows;
  };
  explicit BoxFont(std::map<uint32_t, Box> boxes, int top = 0)
      : boxes_(std::move(boxes)), top_(top) {}

  void getMetrics(FontMetrics& m) override {
    m = FontMetrics{};
    m.ascender = 12;
    m.descender = 3;
    m.height = 15;
    m.lineGap = 2;
    m.spaceAdvance = 4;
  }
  bool getGlyph(uint32_t codepoint, GlyphInfo& glyph) override {
    ++lookups;
    glyph = GlyphInfo{};
    if (codepoint == 32) {
      glyph.right = 4;
      return true;
    }
    const Box box = boxes_.count(codepoint) ? boxes_[codepoint] : Box{8, 10};
    glyph.width = box.width;
    glyph.rows = box.rows;
    glyph.left = 1;
    glyph.right = 1;
    glyph.topOffset = top_;
    glyph.bearingY = box.rows;
    glyph.bitmap = std::make_unique<GlyphBitmap>();
    glyph.bitmap->width = box.width;
    glyph.bitmap->rows = box.rows;
    glyph.bitmap->bytes.assign(static_cast<size_t>(box.width) * box.rows, 255);
    return true;
  }
  int lookups = 0;

 private:
  std::map<uint32_t, Box> boxes_;
  int top_;
};

// Pixel (x, y), origin top left, of the back buffer of the current context's window, which is
// `windowHeight` pixels tall.
Pixel ReadBackPixel(int x, int y, int windowHeight);
// The bounding box (x0, y0, x1, y1), exclusive ends, of the back buffer's pixels within `region`
// whose red, green or blue exceeds `threshold`; all -1 when none does.
std::array<int, 4> ReadLitBox(int windowWidth,
                              int windowHeight,
                              int threshold,
                              std::array<int, 4> region);

// A visible GLFW window of kWidth x kHeight with its context current on the test's thread and a
// CountingContext ready to draw. Pixels are read back from the back buffer, origin top left.
class GLWindowTest : public ::testing::Test {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

 protected:
  void SetUp() override;
  void TearDown() override;

  // Clear() and an immediate return: the frame starts black.
  void startFrame();
  Pixel pixel(int x, int y);
  // The bounding box (x0, y0, x1, y1), exclusive ends, of pixels whose red, green or blue exceeds
  // `threshold`; all -1 when none does.
  std::array<int, 4> litBox(int threshold = 64);

  GLFWwindow* window_ = nullptr;
  std::unique_ptr<CountingContext> context_;
};

// Expects every channel of `actual` within `tolerance` of `expected`.
::testing::AssertionResult NearPixel(const Pixel& actual, const Pixel& expected, int tolerance);

#endif  // TESTS_GRAPHICS_GL_WINDOW_FIXTURE_H_
