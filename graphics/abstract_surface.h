#ifndef GRAPHICS_ABSTRACT_SURFACE_H_
#define GRAPHICS_ABSTRACT_SURFACE_H_

#include "graphics/surface_format.h"
#include "graphics/texture_rect.h"

class AbstractGraphicsContext;
struct ImageDescriptor;

// An image the quad renderer draws from: one to three textures. Made by the graphics context's
// createSurface and owned by whoever asked. Thread of the OpenGL context.
class AbstractSurface {
 public:
  explicit AbstractSurface(AbstractGraphicsContext* context) : context_(context) {}
  virtual ~AbstractSurface() = default;

  AbstractSurface(const AbstractSurface&) = delete;
  AbstractSurface& operator=(const AbstractSurface&) = delete;

  virtual bool CreateSurface(const SurfaceDescription& description) = 0;
  // Uploads the image's valid parts with their top left at pixel (x, y).
  virtual void upload(ImageDescriptor& image, int x, int y) = 0;
  virtual void lockImage(ImageDescriptor& image) = 0;
  virtual void unlockImage(ImageDescriptor& image) = 0;
  virtual void bind() = 0;
  virtual void unbind() = 0;
  // Pixel rectangle to normalised texture coordinates; (-1, -1, -1, -1) without textures.
  virtual TextureRect textureRect(float x, float y, float width, float height) = 0;

  // Draws the pixel region (rx, ry, rw, rh) into the logical rectangle (x, y, width, height) in the
  // context's current draw colour, rotated by `angle` radians about its centre.
  void drawRegion(int x,
                  int y,
                  int width,
                  int height,
                  int rx,
                  int ry,
                  int rw,
                  int rh,
                  float angle = 0.0f);

  AbstractGraphicsContext* context() const { return context_; }

 private:
  AbstractGraphicsContext* context_;
};

#endif  // GRAPHICS_ABSTRACT_SURFACE_H_
