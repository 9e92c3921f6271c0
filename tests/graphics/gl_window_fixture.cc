/*
 * Counts what the context is asked to do on its way to OpenGL, gives each window test its window,
 * and reads the results back as pixels. The counting overrides record a call first and then pass
 * it to the real GLFW context. SetUp makes the window's context current before the renderer
 * starts, and TearDown takes things down in the opposite order. The readers look at the back
 * buffer, so a test has to flush before reading and read before presenting, as a swap leaves that
 * buffer undefined.
 */
#include "tests/graphics/gl_window_fixture.h"

#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdlib>

namespace {

class CountingSurface : public SurfaceOpenGL {
 public:
  CountingSurface(GraphicsContextOpenGL* context, int* uploads)
      : SurfaceOpenGL(context), uploads_(uploads) {}
  void upload(ImageDescriptor& image, int x, int y) override {
    ++*uploads_;
    SurfaceOpenGL::upload(image, x, y);
  }

 private:
  // Not owned: points at the uploads counter of the context that made this surface, so no upload
  // may come after that context is gone.
  int* uploads_;
};

}  // namespace

bool CountingContext::flush() {
  ++flushes;
  // Copied before the base flush, so the record does not depend on what that call leaves in
  // batches_. A flush with nothing pending still counts but adds no entry.
  for (const Batch& batch : batches_)
    flushedBatches.emplace_back(batch.surface, batch.vertexCount);
  return GraphicsContextOpenGLGLFW::flush();
}

bool CountingContext::drawIndexed(int firstIndex, int indexCount, int vertexCount, int baseVertex) {
  // Counted before the base call, so a draw that is refused counts too.
  ++drawCalls;
  return GraphicsContextOpenGLGLFW::drawIndexed(firstIndex, indexCount, vertexCount, baseVertex);
}

std::unique_ptr<AbstractSurface> CountingContext::createSurface() {
  if (!openGLReady())
    return nullptr;
  return std::make_unique<CountingSurface>(this, &uploads);
}

void GLWindowTest::SetUp() {
#ifndef _WIN32
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "needs an X display (scripts/test starts one)";
#endif
  ASSERT_TRUE(glfwInit());
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  window_ = glfwCreateWindow(kWidth, kHeight, "graphics test", nullptr, nullptr);
  ASSERT_NE(window_, nullptr);
  glfwMakeContextCurrent(window_);
  context_ = std::make_unique<CountingContext>(window_);
  ASSERT_TRUE(context_->initRenderer());
}

void GLWindowTest::TearDown() {
  // Released while the window's context is still current, because deleting OpenGL objects needs
  // one.
  context_.reset();
  // GoogleTest runs TearDown even when SetUp skipped or failed, so there may be no window.
  if (window_) {
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(window_);
  }
  window_ = nullptr;
}

void GLWindowTest::startFrame() {
  ASSERT_TRUE(context_->Clear());
}

Pixel GLWindowTest::pixel(int x, int y) {
  return ReadBackPixel(x, y, kHeight);
}

std::array<int, 4> GLWindowTest::litBox(int threshold) {
  return ReadLitBox(kWidth, kHeight, threshold, {0, 0, kWidth, kHeight});
}

Pixel ReadBackPixel(int x, int y, int windowHeight) {
  unsigned char rgba[4] = {};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // OpenGL counts rows from the bottom: in a window 240 high, y = 0 reads row 239.
  glReadPixels(x, windowHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return Pixel{rgba[0], rgba[1], rgba[2], rgba[3]};
}

std::array<int, 4> ReadLitBox(int windowWidth,
                              int windowHeight,
                              int threshold,
                              std::array<int, 4> region) {
  std::vector<unsigned char> rgba(static_cast<size_t>(windowWidth) * windowHeight * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, windowWidth, windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::array<int, 4> box{-1, -1, -1, -1};
  for (int y = region[1]; y < region[3]; ++y) {
    const int row = windowHeight - 1 - y;
    for (int x = region[0]; x < region[2]; ++x) {
      const unsigned char* p = &rgba[(static_cast<size_t>(row) * windowWidth + x) * 4];
      // Alpha is left out, since the black background is opaque too.
      if (p[0] <= threshold && p[1] <= threshold && p[2] <= threshold)
        continue;
      // -1 marks that nothing was found yet. The first lit pixel, say (10, 10), gives {10, 10, 11,
      // 11}, and later ones only widen the box.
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

::testing::AssertionResult NearPixel(const Pixel& actual, const Pixel& expected, int tolerance) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(actual[i] - expected[i]) > tolerance) {
      return ::testing::AssertionFailure()
             << "pixel (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", "
             << actual[3] << ") is not within " << tolerance << " of (" << expected[0] << ", "
             << expected[1] << ", " << expected[2] << ", " << expected[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}
