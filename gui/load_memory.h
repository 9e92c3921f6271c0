#ifndef GUI_LOAD_MEMORY_H_
#define GUI_LOAD_MEMORY_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/abstract_surface.h"

class AbstractGraphicsContext;

// Decodes the PNG of `length` bytes at `data` and uploads it into a new surface of `context`: RGBA
// (palette and RGB images gain an opaque alpha) or, for grey images, the one-byte alpha format.
// Null when the bytes are not a PNG (no record), when libpng cannot decode them, when the PNG has
// another kind of pixels ("unknown plane format") or when the context cannot make the surface.
// Thread that has the OpenGL context current.
std::unique_ptr<AbstractSurface> loadMemory(AbstractGraphicsContext* context,
                                            const uint8_t* data,
                                            size_t length);

#endif  // GUI_LOAD_MEMORY_H_
