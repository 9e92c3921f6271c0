#ifndef GRAPHICS_TEXTURE_RECT_H_
#define GRAPHICS_TEXTURE_RECT_H_

// A rectangle in normalised texture coordinates: origin s, t and extent width, height.
struct TextureRect {
  float s = 0.0f;
  float t = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

#endif  // GRAPHICS_TEXTURE_RECT_H_
