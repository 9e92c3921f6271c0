#ifndef GRAPHICS_VERTEX_H_
#define GRAPHICS_VERTEX_H_

#include <cstddef>
#include <cstdint>

// One vertex of the quad renderer, 24 bytes: position, colour bytes R G B A, texture coordinates.
struct Vertex {
  float x, y, z;
  uint8_t color[4];
  float s, t;
};
static_assert(sizeof(Vertex) == 24);
static_assert(offsetof(Vertex, color) == 12);
static_assert(offsetof(Vertex, s) == 16);

constexpr int kVertexStride = 24;

#endif  // GRAPHICS_VERTEX_H_
