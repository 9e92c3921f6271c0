/*
 * Turns pointer and key events into a press, a drag or a run of the command task. Mouse down takes
 * the pointer capture, and moves and releases have an effect only while it is held; losing the
 * focus drops press and capture, so a later mouse release does nothing. x and y are where the
 * button stands, while dragX and dragY follow the pointer and may differ from them until the drag
 * threshold is passed.
 */
#include "gui/button_common.h"

#include <algorithm>
#include <cstdlib>

#include "gui/player_gui.h"

namespace {

constexpr int kKeySpace = 32;
constexpr int kKeyEnter = 257;
// A dragged button moves only once the pointer has taken it this far from where it is.
constexpr int kDragThreshold = 10;

}  // namespace

bool ButtonCommon::holdsCapture() const {
  return gui && gui->isCaptured(this);
}

bool ButtonCommon::hasKeyboardFocus() const {
  return gui && gui->focus() == this && gui->focusByKeyboard();
}

bool ButtonCommon::isActivationKey(int key) const {
  return gui && gui->focus() == this && enabled && (key == kKeySpace || key == kKeyEnter);
}

void ButtonCommon::onFocus() {
  dirty = true;
}

void ButtonCommon::onBlur() {
  pressed = false;
  if (holdsCapture())
    gui->setCapture(nullptr);
  dirty = true;
}

void ButtonCommon::onMouseEnter() {
  hovered = true;
  dirty = true;
}

void ButtonCommon::onMouseLeave() {
  hovered = false;
  dirty = true;
}

bool ButtonCommon::onMouseDown(int button, int px, int py) {
  if (holdsCapture() || button != kMouseLeft || !clickable)
    return true;
  clicked = false;
  lastX = px;
  lastY = py;
  pressed = true;
  dirty = true;
  gui->setCapture(this);
  return true;
}

void ButtonCommon::drag(int px, int py) {
  hAnchor = kAnchorNone;
  vAnchor = kAnchorNone;
  // -1 marks a drag position not yet taken; the clamp below keeps the values stored later at 0 or
  // more.
  if (dragX == -1)
    dragX = x;
  if (dragY == -1)
    dragY = y;
  int rootWidth = 0;
  int rootHeight = 0;
  gui->getSize(rootWidth, rootHeight);
  // lastX is the previous pointer position, so small moves add up in dragX. With x at 100 and a
  // press at 150, a move to 156 gives nx 106 and leaves x alone; a move on to 161 gives 111, which
  // is 11 away, and the button jumps there. The inner max keeps the clamp's bounds in order when
  // the button is larger than the root.
  const int nx = std::clamp(px - lastX + dragX, 0, std::max(0, rootWidth - width));
  const int ny = std::clamp(py - lastY + dragY, 0, std::max(0, rootHeight - height));
  if (std::abs(ny - y) > kDragThreshold || std::abs(nx - x) > kDragThreshold) {
    const bool insideSnap = nx >= snapRect.x && ny >= snapRect.y &&
                            nx + width <= snapRect.x + snapRect.width &&
                            ny + height <= snapRect.y + snapRect.height;
    if (snaps && insideSnap) {
      centreAt(snapX, snapY);
    } else {
      x = lastX = dragX = nx;
      y = lastY = dragY = ny;
      // A free move cancels the press, so the release does not activate; snapping leaves pressed
      // as it was.
      pressed = false;
    }
  }
  dragX = nx;
  dragY = ny;
}

bool ButtonCommon::onMouseMove(int px, int py) {
  if (!holdsCapture())
    return true;
  if (draggable)
    drag(px, py);
  else
    pressed = hitTest(px, py);
  lastX = px;
  lastY = py;
  dirty = true;
  return true;
}

bool ButtonCommon::onMouseUp(int button, int /*px*/, int /*py*/) {
  if (!holdsCapture() || button != kMouseLeft)
    return false;
  const bool wasPressed = pressed;
  pressed = false;
  dirty = true;
  gui->setCapture(nullptr);
  if (wasPressed) {
    clicked = true;
    activate();
  }
  return true;
}

bool ButtonCommon::onKeyDown(int key, int /*scancode*/, int /*mods*/) {
  if (!isActivationKey(key))
    return false;
  gui->setFocus(this, 1);
  pressed = true;
  dirty = true;
  return true;
}

// Activation waits for the release, so key-down repeats of a held key do not run the command
// again.
bool ButtonCommon::onKeyUp(int key, int /*scancode*/, int /*mods*/) {
  if (!isActivationKey(key))
    return false;
  pressed = false;
  // Drops pointer movement that was collected but stayed below the threshold.
  if (draggable) {
    dragY = y;
    dragX = x;
  }
  dirty = true;
  activate();
  return true;
}

void ButtonCommon::activate() {
  if (gui)
    gui->runTask(command);
}

void ButtonCommon::setX(int value) {
  x = lastX = dragX = value;
}

void ButtonCommon::setY(int value) {
  y = lastY = dragY = value;
}
