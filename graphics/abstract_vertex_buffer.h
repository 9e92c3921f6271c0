#ifndef GRAPHICS_ABSTRACT_VERTEX_BUFFER_H_
#define GRAPHICS_ABSTRACT_VERTEX_BUFFER_H_

#include <cstdint>

#include "graphics/vertex.h"

// Storage of the quad renderer's vertices and 16-bit indices. Thread of the OpenGL context.
class AbstractVertexBuffer {
 public:
  virtual ~AbstractVertexBuffer() = default;
  virtual bool allocate(int vertex_count, int index_count) = 0;
  virtual void bind() = 0;
  virtual void orphan() = 0;
  virtual void map(Vertex*& vertices, uint16_t*& indices) = 0;
  virtual void unmap() = 0;
};

#endif  // GRAPHICS_ABSTRACT_VERTEX_BUFFER_H_
