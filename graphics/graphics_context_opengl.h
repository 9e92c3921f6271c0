#ifndef GRAPHICS_GRAPHICS_CONTEXT_OPENGL_H_
#define GRAPHICS_GRAPHICS_CONTEXT_OPENGL_H_

#include <map>

#include "graphics/abstract_graphics_context.h"

class VertexBufferOpenGL;

// Fixed-function OpenGL drawing through GLEW, with caches that drop redundant texture, buffer and
// capability changes within a frame. Thread of the OpenGL context.
class GraphicsContextOpenGL : public AbstractGraphicsContext {
 public:
  GraphicsContextOpenGL();
  ~GraphicsContextOpenGL() override;

  void* nativeContext() override { return this; }
  bool Clear() override;
  std::unique_ptr<AbstractSurface> createSurface() override;
  std::unique_ptr<AbstractVertexBuffer> createVertexBuffer() override;
  void unbindTexture() override;
  bool drawIndexed(int firstIndex, int indexCount, int vertexCount, int baseVertex) override;

  bool openGLReady() const { return openGLReady_; }
  int maxTextureSize() const { return maxTextureSize_; }

  // State changes through the caches. Textures are cached per texture unit.
  void bindTexture(unsigned target, unsigned name);
  void bindBuffer(unsigned target, unsigned name);
  void setCapability(unsigned capability, bool enabled);
  // For code that bound textures directly: the next bindTexture of every unit reaches OpenGL.
  void forgetTextureBindings();
  // Selects a texture unit (when multitexturing is available).
  void activeTexture(int unit);

  VertexBufferOpenGL* currentVertexBuffer() const { return currentVertexBuffer_; }
  void setCurrentVertexBuffer(VertexBufferOpenGL* buffer) { currentVertexBuffer_ = buffer; }

 protected:
  bool openGLReady_ = false;
  int maxTextureSize_ = 512;

 private:
  VertexBufferOpenGL* currentVertexBuffer_ = nullptr;
  std::map<unsigned long long, unsigned> bindings_;
  std::map<unsigned, bool> capabilities_;
  int lastClearedWidth_ = 0;
  int lastClearedHeight_ = 0;
  int activeUnit_ = 0;
};

#endif  // GRAPHICS_GRAPHICS_CONTEXT_OPENGL_H_
