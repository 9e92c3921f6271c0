/*
 * Wraps a pixel-unpack buffer that the CPU fills while mapped and texture uploads read once it is
 * unmapped. Each method that binds the buffer to work on it also unbinds it; only bind leaves it
 * bound, for the upload that follows.
 */
#include "graphics/pixel_buffer_object.h"

#include <GL/glew.h>

PixelBufferObject::PixelBufferObject(GraphicsContextOpenGL* context, size_t size)
    : OpenGLObject(context), size_(size) {
  glGenBuffersARB(1, &buffer_);
  glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, buffer_);
  glBufferDataARB(GL_PIXEL_UNPACK_BUFFER_ARB, static_cast<GLsizeiptrARB>(size), nullptr,
                  GL_STREAM_DRAW_ARB);
  // While an unpack buffer is bound, OpenGL takes texture upload pointers as offsets into it,
  // which would break uploads from ordinary memory.
  glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
}

PixelBufferObject::~PixelBufferObject() {
  if (mapped_)
    unmap();
  glDeleteBuffersARB(1, &buffer_);
}

void PixelBufferObject::bind() {
  glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, buffer_);
}

void PixelBufferObject::unbind() {
  glBindBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, 0);
}

void PixelBufferObject::map() {
  bind();
  // A second map keeps the existing pointer, as OpenGL refuses to map a mapped buffer.
  if (!mapped_)
    mapped_ = glMapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB, GL_READ_WRITE_ARB);
  unbind();
}

void PixelBufferObject::unmap() {
  bind();
  if (mapped_) {
    glUnmapBufferARB(GL_PIXEL_UNPACK_BUFFER_ARB);
    mapped_ = nullptr;
  }
  unbind();
}
