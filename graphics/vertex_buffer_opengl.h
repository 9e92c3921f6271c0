#ifndef GRAPHICS_VERTEX_BUFFER_OPENGL_H_
#define GRAPHICS_VERTEX_BUFFER_OPENGL_H_

#include <memory>

#include "graphics/abstract_vertex_buffer.h"

class GraphicsContextOpenGL;

// The quad renderer's vertices and indices in client memory, drawn with client-side arrays. map
// hands out the arrays; unmap and orphan have nothing to do. Thread of the OpenGL context.
class VertexBufferOpenGL : public AbstractVertexBuffer {
 public:
  explicit VertexBufferOpenGL(GraphicsContextOpenGL* context);
  ~VertexBufferOpenGL() override;

  VertexBufferOpenGL(const VertexBufferOpenGL&) = delete;
  VertexBufferOpenGL& operator=(const VertexBufferOpenGL&) = delete;

  bool allocate(int vertex_count, int index_count) override;
  void bind() override;
  void orphan() override {}
  void map(Vertex*& vertices, uint16_t*& indices) override;
  void unmap() override {}

  // Enables the vertex, colour and texture-coordinate arrays and points them at `first`.
  void pointArraysAt(const Vertex* first);

  Vertex* vertexArray() const { return vertices_.get(); }
  uint16_t* indexArray() const { return indices_.get(); }
  int vertexCapacity() const { return vertexCapacity_; }
  int indexCapacity() const { return indexCapacity_; }

 private:
  GraphicsContextOpenGL* context_;
  bool allocated_ = false;
  int stride_ = 0;
  std::unique_ptr<Vertex[]> vertices_;
  std::unique_ptr<uint16_t[]> indices_;
  int vertexCapacity_ = 0;
  int indexCapacity_ = 0;
};

#endif  // GRAPHICS_VERTEX_BUFFER_OPENGL_H_
