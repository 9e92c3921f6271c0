#ifndef TOOLS_GFX_DEMO_DEMO_GUI_H_
#define TOOLS_GFX_DEMO_DEMO_GUI_H_

#include <memory>
#include <string>
#include <vector>

#include "graphics/abstract_surface.h"
#include "graphics/graphics_font.h"
#include "window/window_gui.h"

class GraphicsContextOpenGLGLFW;

// The demonstration scene: coloured and textured quads, a rotating quad, a colour-bar frame in each
// YUV format and text in the draw modes. Made on the main thread with the OpenGL context current;
// updated and drawn by the render thread.
class DemoGUI : public WindowGUI {
 public:
  DemoGUI(GraphicsContextOpenGLGLFW* graphics, const std::string& fontName);
  ~DemoGUI() override;

  bool update(const GUIFrameInfo& frame) override;
  void render(AbstractGraphicsContext* graphics) override;
  bool mouseMove(int x, int y) override;
  bool mouseButton(int button, bool pressed) override;
  bool scroll(double, double) override { return false; }
  bool key(int, int, int, int) override { return false; }
  bool character(unsigned) override { return false; }
  void pointerLeft() override {}

 private:
  std::unique_ptr<AbstractSurface> checker_;
  std::vector<std::unique_ptr<AbstractSurface>> frames_;  // formats 4, 5, 6
  std::unique_ptr<GraphicsFont> font_;
  std::unique_ptr<GraphicsFont> title_;
  double time_ = 0.0;
  int mouseX_ = -1;
  int mouseY_ = -1;
  bool pressed_ = false;
};

#endif  // TOOLS_GFX_DEMO_DEMO_GUI_H_
