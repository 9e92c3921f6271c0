#ifndef WINDOW_WINDOW_GUI_H_
#define WINDOW_WINDOW_GUI_H_

#include "window/gui_frame_info.h"

class AbstractGraphicsContext;

// The GUI root as its window drives it. The render thread calls update and render with the window
// lock held; the main thread delivers input with the same lock held, so the three never overlap.
// The first update names the GUI thread.
class WindowGUI {
 public:
  virtual ~WindowGUI() = default;

  // True when the GUI needs a redraw.
  virtual bool update(const GUIFrameInfo& frame) = 0;
  // Draws the GUI. The root records the calling thread as the context's drawing thread.
  virtual void render(AbstractGraphicsContext* graphics) = 0;

  // Positions are logical pixels; buttons are already mapped (0 left, 1 middle, 2 right).
  virtual bool mouseMove(int x, int y) = 0;
  virtual bool mouseButton(int button, bool pressed) = 0;
  virtual bool scroll(double dx, double dy) = 0;
  virtual bool key(int key, int scancode, int action, int mods) = 0;
  virtual bool character(unsigned codepoint) = 0;
  virtual void pointerLeft() = 0;
};

#endif  // WINDOW_WINDOW_GUI_H_
