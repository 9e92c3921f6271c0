#ifndef GUI_WINDOW_ICON_H_
#define GUI_WINDOW_ICON_H_

#include <cstdint>
#include <vector>

// One size of the window icon: width x height RGBA pixels, rows top to bottom, packed; the form
// glfwSetWindowIcon takes (GLFWimage points at `pixels`).
struct WindowIconImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// The built-in window icon in every size it is drawn at, smallest first. Empty only if the built-in
// images do not decode (logged). Any thread.
std::vector<WindowIconImage> loadWindowIcons();

#endif  // GUI_WINDOW_ICON_H_
