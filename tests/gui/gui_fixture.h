#ifndef TESTS_GUI_GUI_FIXTURE_H_
#define TESTS_GUI_GUI_FIXTURE_H_

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/graphics_context_opengl_glfw.h"
#include "graphics/graphics_font.h"
#include "gui/player_gui.h"
#include "tests/graphics/gl_window_fixture.h"  // Pixel, NearPixel
#include "window/player_gui_command_handler.h"

struct GLFWwindow;

// Records the command ids that reach it, in order.
class RecordingCommandHandler : public PlayerGUICommandHandler {
 public:
  void onCommand(int id) override { commands.push_back(id); }
  std::vector<int> commands;
};

// A font whose glyphs are solid boxes 8 wide and 10 tall, one pixel of bearing on either side, so
// that every character advances 10 and a space 4; ascender 12, descender 3, line gap 2.
std::unique_ptr<GraphicsFont> MakeBoxFont(float scale = 1.0f);

// A graphics context that counts the draw calls of each flush.
class DrawCountingContext : public GraphicsContextOpenGLGLFW {
 public:
  using GraphicsContextOpenGLGLFW::GraphicsContextOpenGLGLFW;
  bool drawIndexed(int firstIndex, int indexCount, int vertexCount, int baseVertex) override {
    ++drawCalls;
    return GraphicsContextOpenGLGLFW::drawIndexed(firstIndex, indexCount, vertexCount, baseVertex);
  }
  int drawCalls = 0;
};

// A visible window of kWidth x kHeight pixels with its OpenGL context current on the test's thread,
// a graphics context at the display scale the test chooses and a PlayerGUI made on this thread
// (the GUI thread). Frames are drawn on demand and read back from the back buffer.
class GUITest : public ::testing::Test {
 public:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 360;

 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the graphics context and the root at `scale` (logical size = window size / scale).
  void makeRoot(float scale);
  // Clears, renders the root, flushes: what the render thread does for one frame.
  void frame();
  Pixel pixel(int x, int y);
  // The bounding box (x0, y0, x1, y1), exclusive ends, in window pixels, of the pixels within
  // `region` whose red, green or blue exceeds `threshold`; all -1 when none does.
  std::array<int, 4> litBox(int threshold = 64,
                            std::array<int, 4> region = {0, 0, kWidth, kHeight});

  GLFWwindow* window_ = nullptr;
  std::unique_ptr<DrawCountingContext> context_;
  RecordingCommandHandler commands_;
  std::unique_ptr<PlayerGUI> gui_;
};

// Expects red, green and blue of `actual` within `tolerance` of `expected`; the back buffer's alpha
// depends on what was blended into it and is left out.
::testing::AssertionResult NearColour(const Pixel& actual, const Pixel& expected, int tolerance);

// Expects every edge of `actual` within `tolerance` pixels of `expected`.
::testing::AssertionResult NearBox(const std::array<int, 4>& actual,
                                   const std::array<int, 4>& expected,
                                   int tolerance);

#endif  // TESTS_GUI_GUI_FIXTURE_H_
