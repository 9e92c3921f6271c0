#ifndef TESTS_GRAPHICS_GL_WINDOW_FIXTURE_H_
#define TESTS_GRAPHICS_GL_WINDOW_FIXTURE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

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
