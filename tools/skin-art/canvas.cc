/*
 * Holds an image as floating-point RGBA with the colour premultiplied by alpha, which lets shapes
 * be layered without rounding to bytes at each step. fill measures how much of each pixel a shape
 * covers and passes that to blend, and extrude repeats a region's edge around it. Colours are
 * straight at the interface: set and blend multiply by alpha, while get and toRgba8 divide by it
 * again. writePng saves the bytes from toRgba8.
 */
#include "tools/skin-art/canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

// All zeros means fully transparent. The cast comes first so that the product is computed in
// size_t and not in int.
Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 4, 0.0f) {}

// Does no bounds check, so x and y must lie on the canvas. Zero alpha returns early because there
// is no colour to recover and the division would be by zero.
Rgba Canvas::get(int x, int y) const {
  const float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  if (p[3] <= 0.0f)
    return Rgba{0, 0, 0, 0};
  return Rgba{p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

// Replaces the pixel instead of blending; a colour set with alpha 0 is lost. The coordinates must
// lie on the canvas.
void Canvas::set(int x, int y, const Rgba& color) {
  float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  p[0] = color.r * color.a;
  p[1] = color.g * color.a;
  p[2] = color.b * color.a;
  p[3] = color.a;
}

void Canvas::blend(int x, int y, const Rgba& color, float coverage) {
  // Pixels off the canvas are ignored, so a shape passed to fill may hang over the edge.
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    return;
  const float a = std::clamp(color.a * coverage, 0.0f, 1.0f);
  if (a <= 0.0f)
    return;
  float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  // Source-over in premultiplied form. Red with alpha 0.5 at coverage 0.5 gives a = 0.25; over
  // opaque white, red stays 1, green and blue become 0.75 and alpha stays 1.
  p[0] = color.r * a + p[0] * (1.0f - a);
  p[1] = color.g * a + p[1] * (1.0f - a);
  p[2] = color.b * a + p[2] * (1.0f - a);
  p[3] = a + p[3] * (1.0f - a);
}

void Canvas::fill(int x,
                  int y,
                  int w,
                  int h,
                  const Coverage& shape,
                  const Rgba& color,
                  int samples) {
  // Samples sit at the centres of a grid within the pixel: for samples = 4 the step is 0.25 and
  // the offsets are 0.125, 0.375, 0.625 and 0.875. samples must be at least 1.
  const float step = 1.0f / static_cast<float>(samples);
  for (int py = y; py < y + h; ++py) {
    for (int px = x; px < x + w; ++px) {
      float sum = 0.0f;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx)
          sum += shape(static_cast<float>(px) + (static_cast<float>(sx) + 0.5f) * step,
                       static_cast<float>(py) + (static_cast<float>(sy) + 0.5f) * step);
      }
      blend(px, py, color, sum / static_cast<float>(samples * samples));
    }
  }
}

// Copies the region's outline one pixel outwards, so a filtered read at its edge meets the same
// colour and not a neighbour's. The region must be non-empty and have a free pixel on each side
// within the canvas, as nothing is checked here.
void Canvas::extrude(int x, int y, int w, int h) {
  for (int py = y - 1; py <= y + h; ++py) {
    for (int px = x - 1; px <= x + w; ++px) {
      if (px >= x && px < x + w && py >= y && py < y + h)
        continue;
      // Clamping finds the nearest pixel inside the region, so a corner of the border takes the
      // region's corner pixel. Sources are never overwritten, as the inside is skipped.
      const int sx = std::clamp(px, x, x + w - 1);
      const int sy = std::clamp(py, y, y + h - 1);
      const float* from = &pixels_[(static_cast<size_t>(sy) * width_ + sx) * 4];
      float* to = &pixels_[(static_cast<size_t>(py) * width_ + px) * 4];
      std::copy(from, from + 4, to);
    }
  }
}

std::vector<unsigned char> Canvas::toRgba8(const Rgba& clear) const {
  auto byte = [](float value) {
    return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
  };
  std::vector<unsigned char> out(pixels_.size());
  for (size_t i = 0; i < pixels_.size(); i += 4) {
    const float a = pixels_[i + 3];
    const unsigned char alpha = byte(a);
    // Tests the rounded byte, not the float: an alpha of 0.001 rounds to 0 and takes the clear
    // colour too. This also keeps the division below away from zero. The alpha of clear is not
    // used.
    if (alpha == 0) {
      out[i] = byte(clear.r);
      out[i + 1] = byte(clear.g);
      out[i + 2] = byte(clear.b);
    } else {
      out[i] = byte(pixels_[i] / a);
      out[i + 1] = byte(pixels_[i + 1] / a);
      out[i + 2] = byte(pixels_[i + 2] / a);
    }
    out[i + 3] = alpha;
  }
  return out;
}

bool Canvas::writePng(const std::string& path, const Rgba& clear) const {
  const std::vector<unsigned char> rgba = toRgba8(clear);
  // The deleter closes the file on each return path.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) {
    std::perror(path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    std::fprintf(stderr, "%s: libpng could not start\n", path.c_str());
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // libpng's default error handler prints the reason and jumps here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height_; ++y)
    png_write_row(png, &rgba[static_cast<size_t>(y) * width_ * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
