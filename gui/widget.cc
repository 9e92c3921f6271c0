/*
 * Registers widgets with their GUI root for as long as they live and computes their positions from
 * anchors and margins.
 */
#include "gui/widget.h"

#include "gui/player_gui.h"

WidgetParent::WidgetParent(Widget* parent) : gui_(parent->gui) {}

Widget::Widget(WidgetParent parent) : gui(parent.gui()) {
  gui->checkWidgetThread();
  gui->addWidget(this);
}

Widget::~Widget() {
  if (gui)
    gui->removeWidget(this);
}

// The right and bottom edges are outside, so adjoining widgets never both claim a pixel.
bool Widget::hitTest(int px, int py) {
  return px >= x && py >= y && px < x + width && py < y + height;
}

void Widget::centreAt(int cx, int cy) {
  if (cy != 0)
    y = cy - height / 2;
  if (cx != 0)
    x = cx - width / 2;
}

void Widget::applyAnchors(int rootWidth, int rootHeight) {
  auto place = [](int anchor, int value, int size, int extent, int before, int after) {
    switch (anchor) {
      case kAnchorStart:
        return before;
      case kAnchorEnd:
        return extent - size - after;
      case kAnchorCentre:
        // In an extent of 800 with 100 before and 0 after, a size of 200 lands at 350.
        return (extent - after - before) / 2 + before - size / 2;
      default:
        return value;
    }
  };
  x = place(hAnchor, x, width, rootWidth, marginLeft, marginRight);
  y = place(vAnchor, y, height, rootHeight, marginTop, marginBottom);
}
