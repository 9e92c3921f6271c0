#ifndef GUI_BUTTON_COMMON_H_
#define GUI_BUTTON_COMMON_H_

#include "gui/widget.h"
#include "runtime/task_base.h"

// What both buttons share: a press with the left button captures the pointer, shows pressed while
// the pointer is inside and activates on the release inside; Space or Enter on the focused button
// does the same; a draggable button moves with the pointer instead, snapping into its snap area.
// Activation runs the command task through the root. Threads: as Widget.
class ButtonCommon : public Widget {
 public:
  explicit ButtonCommon(WidgetParent parent) : Widget(parent) {}

  void onFocus() override;
  // Clears the press and lets go of the pointer capture.
  void onBlur() override;
  bool onMouseMove(int px, int py) override;
  bool onMouseDown(int button, int px, int py) override;
  bool onMouseUp(int button, int px, int py) override;
  void onMouseEnter() override;
  void onMouseLeave() override;
  bool onKeyDown(int key, int scancode, int mods) override;
  bool onKeyUp(int key, int scancode, int mods) override;

  // Runs the command task through the root.
  virtual void activate();

  void setX(int value);
  void setY(int value);
  void setCommandTask(TaskPtr task) { command = std::move(task); }

  int snapX = 0;
  int snapY = 0;
  int lastX = 0;
  int lastY = 0;
  int dragY = -1;
  int dragX = -1;
  bool clicked = false;
  bool clickable = true;
  bool draggable = false;
  bool snaps = false;
  bool pressed = false;
  bool hovered = false;
  Rect snapRect{-1, -1, -1, -1};
  TaskPtr command;

 protected:
  bool hasKeyboardFocus() const;

 private:
  bool holdsCapture() const;
  bool isActivationKey(int key) const;
  void drag(int px, int py);
};

#endif  // GUI_BUTTON_COMMON_H_
