/*
 * Opens a real GLFW window with an OpenGL context for each GUI test, builds a PlayerGUI on it,
 * draws frames on request and reads the result back. SetUp makes the window and hands over to
 * makeRoot, which replaces the context object and the root but keeps the window, so a test can
 * call it again for another scale. frame draws without calling swapBuffers, and pixel and litBox
 * read what the last frame left, so a changed widget shows only after another frame.
 */
#include "tests/gui/gui_fixture.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdlib>

std::unique_ptr<GraphicsFont> MakeBoxFont(float scale) {
  return std::make_unique<GraphicsFont>(
      std::make_shared<BoxFont>(std::map<uint32_t, BoxFont::Box>{}, 2), scale);
}

void GUITest::SetUp() {
#ifndef _WIN32
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "needs an X display (scripts/test starts one)";
#endif
  ASSERT_TRUE(glfwInit());
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  window_ = glfwCreateWindow(kWidth, kHeight, "gui test", nullptr, nullptr);
  ASSERT_NE(window_, nullptr);
  glfwMakeContextCurrent(window_);
  makeRoot(1.0f);
}

void GUITest::makeRoot(float scale) {
  // The root was built with a raw pointer to the old context, so it goes before the next
  // assignment destroys that context.
  gui_.reset();
  context_ = std::make_unique<DrawCountingContext>(window_);
  context_->setScale(scale);
  // Keeps dpi in step with the scale: 1 gives 96, 1.5 gives 144.
  context_->setDpi(static_cast<int>(96 * scale));
  ASSERT_TRUE(context_->initRenderer());
  gui_ = std::make_unique<PlayerGUI>(&commands_, context_.get());
}

void GUITest::TearDown() {
  gui_.reset();
  context_.reset();
  // Null when SetUp skipped or failed before making the window; googletest runs TearDown even
  // then.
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
  return ReadBackPixel(x, y, kHeight);
}

std::array<int, 4> GUITest::litBox(int threshold, std::array<int, 4> region) {
  return ReadLitBox(kWidth, kHeight, threshold, region);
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
