/*
 * Converts a pixel region of the surface to texture coordinates and queues it with the context as
 * one quad.
 */
#include "graphics/abstract_surface.h"

#include "graphics/abstract_graphics_context.h"

void AbstractSurface::drawRegion(int x,
                                 int y,
                                 int width,
                                 int height,
                                 int rx,
                                 int ry,
                                 int rw,
                                 int rh,
                                 float angle) {
  const TextureRect rect = textureRect(static_cast<float>(rx), static_cast<float>(ry),
                                       static_cast<float>(rw), static_cast<float>(rh));
  // The colour is copied into the quad's vertices now, so a later setColor() does not change it.
  context_->drawQuad(this, x, y, width, height, rect, context_->color(), angle);
}
