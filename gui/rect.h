#ifndef GUI_RECT_H_
#define GUI_RECT_H_

// A rectangle in logical pixels: top-left corner and size.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const Rect&) const = default;
};

#endif  // GUI_RECT_H_
