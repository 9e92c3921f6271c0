#ifndef GRAPHICS_PIXEL_BUFFER_OBJECT_H_
#define GRAPHICS_PIXEL_BUFFER_OBJECT_H_

#include <cstddef>

class GraphicsContextOpenGL;

// Streaming storage for pixel uploads. Thread of the OpenGL context.
class AbstractPixeBuffer {
 public:
  virtual ~AbstractPixeBuffer() = default;
  virtual void bind() = 0;
  virtual void unbind() = 0;
  virtual void map() = 0;
  virtual void unmap() = 0;
  virtual void* mappedData() = 0;
};

// Holds the graphics context an OpenGL object belongs to.
class OpenGLObject {
 public:
  explicit OpenGLObject(GraphicsContextOpenGL* context) : context_(context) {}
  GraphicsContextOpenGL* context() const { return context_; }

 private:
  GraphicsContextOpenGL* context_;
};

// A pixel-unpack buffer of `size` bytes of stream-draw storage. While mapped, mappedData() is the
// writable memory and a plane's data pointer stands for an offset into the buffer. Thread of the
// OpenGL context.
class PixelBufferObject : public AbstractPixeBuffer, public OpenGLObject {
 public:
  PixelBufferObject(GraphicsContextOpenGL* context, size_t size);
  ~PixelBufferObject() override;

  PixelBufferObject(const PixelBufferObject&) = delete;
  PixelBufferObject& operator=(const PixelBufferObject&) = delete;

  void bind() override;
  void unbind() override;
  void map() override;
  void unmap() override;
  void* mappedData() override { return mapped_; }

  size_t size() const { return size_; }

 private:
  void* mapped_ = nullptr;
  size_t size_;
  unsigned buffer_ = 0;
};

#endif  // GRAPHICS_PIXEL_BUFFER_OBJECT_H_
