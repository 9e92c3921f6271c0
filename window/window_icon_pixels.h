#ifndef WINDOW_WINDOW_ICON_PIXELS_H_
#define WINDOW_WINDOW_ICON_PIXELS_H_

#include <cstdint>

// One size of a window icon: width x height RGBA pixels, rows top to bottom, packed. The pixels
// belong to the caller and need to live only for the call that takes them.
struct WindowIconPixels {
  int width = 0;
  int height = 0;
  const uint8_t* rgba = nullptr;
};

#endif  // WINDOW_WINDOW_ICON_PIXELS_H_
