#ifndef TOOLS_SKIN_ART_CANVAS_H_
#define TOOLS_SKIN_ART_CANVAS_H_

#include <functional>
#include <string>
#include <vector>

// A colour with straight alpha, each channel 0..1.
struct Rgba {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;
};

// Coverage (0..1) of a shape at a point in canvas pixels; pixel (x, y) spans [x, x + 1).
using Coverage = std::function<float(float x, float y)>;

// An image being drawn, premultiplied floats inside; written out as straight 8-bit RGBA.
class Canvas {
 public:
  Canvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  // Straight colour of a pixel.
  Rgba get(int x, int y) const;
  void set(int x, int y, const Rgba& color);
  // Draws `color` over the pixel with its alpha scaled by `coverage`.
  void blend(int x, int y, const Rgba& color, float coverage);

  // Draws `color` over the pixels of the box (x, y, w, h), each scaled by the mean of `shape` over
  // samples x samples points spread over the pixel.
  void fill(int x, int y, int w, int h, const Coverage& shape, const Rgba& color, int samples = 8);

  // Repeats the outermost pixels of the box once around it (sides and corners), so that bilinear
  // sampling at the box's edge meets the box's own colours rather than its neighbours'.
  void extrude(int x, int y, int w, int h);

  // Straight 8-bit RGBA, rows top to bottom. Transparent pixels become `clear` with alpha 0, so
  // that filtering at an edge of white art does not darken it.
  std::vector<unsigned char> toRgba8(const Rgba& clear = Rgba{1, 1, 1, 0}) const;

  // toRgba8 as a PNG at the best compression. False with the reason on stderr.
  bool writePng(const std::string& path, const Rgba& clear = Rgba{1, 1, 1, 0}) const;

 private:
  int width_;
  int height_;
  std::vector<float> pixels_;  // premultiplied R, G, B, A
};

#endif  // TOOLS_SKIN_ART_CANVAS_H_
