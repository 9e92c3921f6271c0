/*
 * Keeps quad vertices and indices in client memory and points OpenGL's fixed-function arrays at
 * them; allocate comes before bind, which otherwise does nothing.
 */
#include "graphics/vertex_buffer_opengl.h"

#include <GL/glew.h>

#include "graphics/graphics_context_opengl.h"

VertexBufferOpenGL::VertexBufferOpenGL(GraphicsContextOpenGL* context) : context_(context) {}

VertexBufferOpenGL::~VertexBufferOpenGL() {
  // Keeps the context from holding a pointer to a destroyed buffer.
  if (context_->currentVertexBuffer() == this)
    context_->setCurrentVertexBuffer(nullptr);
}

bool VertexBufferOpenGL::allocate(int vertex_count, int index_count) {
  // A repeated call keeps the first arrays and capacities, so pointers from map stay valid.
  if (allocated_)
    return true;
  stride_ = kVertexStride;
  vertices_ = std::make_unique<Vertex[]>(vertex_count);
  indices_ = std::make_unique<uint16_t[]>(index_count);
  vertexCapacity_ = vertex_count;
  indexCapacity_ = index_count;
  allocated_ = true;
  return true;
}

void VertexBufferOpenGL::bind() {
  if (!allocated_)
    return;
  context_->setCurrentVertexBuffer(this);
  // With base-vertex drawing the arrays can stay at vertex 0, as the draw call adds the offset.
  if (glDrawElementsBaseVertex)
    pointArraysAt(vertices_.get());
}

void VertexBufferOpenGL::map(Vertex*& vertices, uint16_t*& indices) {
  vertices = vertices_.get();
  indices = indices_.get();
}

void VertexBufferOpenGL::pointArraysAt(const Vertex* first) {
  const auto* p = reinterpret_cast<const uint8_t*>(first);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // Offsets 16, 12 and 0 match the layout asserted in vertex.h.
  glTexCoordPointer(2, GL_FLOAT, stride_, p + 16);
  glColorPointer(4, GL_UNSIGNED_BYTE, stride_, p + 12);
  glVertexPointer(3, GL_FLOAT, stride_, p);
}
