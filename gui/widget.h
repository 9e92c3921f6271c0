#ifndef GUI_WIDGET_H_
#define GUI_WIDGET_H_

#include "gui/rect.h"
#include "window/gui_frame_info.h"

class AbstractGraphicsContext;
class PlayerGUI;

// Horizontal (vertical) layout modes: how the root places a widget in its width (height).
enum Anchor : int {
  kAnchorNone = 0,    // the position is set directly
  kAnchorStart = 1,   // marginLeft (marginTop) from the left (top)
  kAnchorEnd = 2,     // marginRight (marginBottom) from the right (bottom)
  kAnchorCentre = 3,  // centred between the margins
};

// Mouse cursor kinds a widget shows while the pointer is over it.
enum CursorKind : int {
  kCursorArrow = 0,
  kCursorText = 1,
  kCursorHand = 2,
  kCursorHResize = 3,
  kCursorVResize = 4,
  kCursorCrosshair = 5,
  kCursorNone = 6,  // shown as the arrow
};

// Mouse buttons as the root numbers them.
enum MouseButton : int { kMouseLeft = 0, kMouseMiddle = 1, kMouseRight = 2 };

class Widget;

// Where a new widget registers: the root of a parent widget, or a root given directly. Widgets
// form a flat list, so a parent serves only to find the root.
class WidgetParent {
 public:
  WidgetParent(Widget* parent);  // NOLINT(google-explicit-constructor): either form is a parent
  WidgetParent(PlayerGUI* gui) : gui_(gui) {}  // NOLINT(google-explicit-constructor)
  PlayerGUI* gui() const { return gui_; }

 private:
  PlayerGUI* gui_;
};

// A retained widget. Widgets form a flat list in their GUI root, not a tree: each registers itself
// on construction and deregisters on destruction; the root lays them out, draws them by layer and
// routes input to them. A parent only serves to find the root.
//
// Threads: made only on the root's GUI thread, or by a thread that holds the GUI lock while the
// root allows other threads (else the constructor throws "only main thread!" and nothing is
// registered). Input handlers run on the thread that delivers window events, update, layout and
// drawing on the render thread; the window lock keeps them apart. Not thread-safe otherwise.
class Widget {
 public:
  explicit Widget(WidgetParent parent);
  // Deregisters: the root forgets any focus, hover or capture on this widget.
  virtual ~Widget();

  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  virtual bool isLayoutPending() { return layoutPending; }
  virtual bool hitTest(int px, int py);
  virtual void onFocus() {}
  virtual void onBlur() {}
  // Input handlers return whether they consumed the event. Positions are logical pixels of the
  // window, not clamped to it.
  virtual bool onMouseMove(int /*px*/, int /*py*/) { return false; }
  virtual bool onMouseDown(int /*button*/, int /*px*/, int /*py*/) { return false; }
  virtual bool onMouseUp(int /*button*/, int /*px*/, int /*py*/) { return false; }
  virtual bool onScroll(double /*dx*/, double /*dy*/) { return false; }
  virtual void onMouseEnter() {}
  virtual void onMouseLeave() {}
  virtual bool onKeyDown(int /*key*/, int /*scancode*/, int /*mods*/) { return false; }
  virtual bool onKeyUp(int /*key*/, int /*scancode*/, int /*mods*/) { return false; }
  virtual bool onChar(unsigned /*codepoint*/) { return false; }
  virtual void draw(AbstractGraphicsContext* /*graphics*/) {}
  // Measures the widget when it needs it; true when its layout is done.
  virtual bool layout(AbstractGraphicsContext* /*graphics*/) { return !layoutPending; }
  // After the anchors placed the widget; true when its layout is done.
  virtual bool afterLayout(AbstractGraphicsContext* /*graphics*/) { return true; }
  // Once per pass of the render thread; true when the widget needs to be drawn again.
  virtual bool update(const GUIFrameInfo& /*frame*/) { return dirty; }

  // Centres the widget on cx (cy); a 0 leaves that coordinate alone.
  void centreAt(int cx, int cy);
  // The root's placement of x and y by the anchors in a root of width x height.
  void applyAnchors(int rootWidth, int rootHeight);
  Rect rect() const { return Rect{x, y, width, height}; }

  PlayerGUI* gui;  // not owned; null once the root is gone
  int layer = 0;
  int hAnchor = kAnchorNone;
  int vAnchor = kAnchorNone;
  int marginLeft = 0;
  int marginTop = 0;
  int marginRight = 0;
  int marginBottom = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool focusable = false;
  bool wantsTab = false;
  bool layoutPending = false;
  bool visible = true;
  bool enabled = true;
  bool dirty = true;
  int cursor = kCursorArrow;
};

#endif  // GUI_WIDGET_H_
