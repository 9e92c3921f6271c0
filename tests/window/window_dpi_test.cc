/*
 * Checks that an Xft.dpi of 120 carries through to the size, position and DPI of a real window.
 * The fixture writes the resource before the test reads it; the test then hands the scale and DPI
 * to the process-wide display settings, which must happen before the window's init. TearDown puts
 * those settings back for later tests.
 */
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "app/core/display_scale.h"
#include "graphics/graphics_context_opengl_glfw.h"
#include "tests/window/test_window.h"

namespace {

// Sets the display's Xft.dpi for the test and empties the resources again afterwards (the state
// scripts/with-xvfb starts from).
class XftDpiTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "sets X11's Xft.dpi resource; Windows takes the DPI from the registry";
#endif
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs an X display (scripts/test starts one)";
    ASSERT_EQ(std::system("echo 'Xft.dpi: 120' | xrdb -nocpp -merge"), 0);
  }
  void TearDown() override {
#ifndef _WIN32
    std::system("xrdb -nocpp -load /dev/null");
#endif
    SetDisplayScale(1.0f);
    SetDisplayDpi(96);
  }
};

TEST_F(XftDpiTest, WindowOfDpi120Is1075By681) {
  float scale = 0.0f;
  unsigned dpi = 0;
  ASSERT_TRUE(ReadDisplayScale(scale, dpi));
  EXPECT_EQ(dpi, 120u);
  // 120 / 96 is 1.25, which a float holds exactly, so plain equality works.
  EXPECT_EQ(scale, 1.25f);
  SetDisplayScale(scale);
  SetDisplayDpi(static_cast<int>(dpi));

  ASSERT_TRUE(glfwInit());
  EventLog log;
  TestWindow window(&log);
  ASSERT_TRUE(window.init(860, 545, "Corvanta Updater", false, true));
  int width = 0;
  int height = 0;
  glfwGetWindowSize(window.glfwWindow(), &width, &height);
  // 860 x 1.25 is 1075, and 545 x 1.25 is 681.25, cut to 681.
  EXPECT_EQ(width, 1075);
  EXPECT_EQ(height, 681);
  EXPECT_EQ(window.x(), (1920 - 1075) / 2);
  EXPECT_EQ(window.y(), (1080 - 681) / 2);
  EXPECT_EQ(window.graphics()->dpi(), 120);
  // Requested before the loop starts, so that run tears the window down and returns.
  window.requestClose();
  GLFWMessageThread::instance().run(&window);
  EXPECT_TRUE(log.contains("destroy"));
}

}  // namespace
