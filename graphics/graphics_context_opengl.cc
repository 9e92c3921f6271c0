#include "graphics/graphics_context_opengl.h"

#include <GL/glew.h>

#include "graphics/surface_opengl.h"
#include "graphics/vertex_buffer_opengl.h"

namespace {

// Bindings are cached per (target, texture unit); buffers use unit 0.
unsigned long long BindingKey(unsigned target, int unit) {
  return static_cast<unsigned long long>(target) << 8 | static_cast<unsigned>(unit);
}

}  // namespace

GraphicsContextOpenGL::GraphicsContextOpenGL() = default;

GraphicsContextOpenGL::~GraphicsContextOpenGL() {
  // The buffer's destructor talks to this object: it must go while this is still a
  // GraphicsContextOpenGL, not later with the base class's members.
  vertexBuffer_.reset();
}

bool GraphicsContextOpenGL::Clear() {
  if (!openGLReady_)
    return false;
  // Only the drawable size is needed (the window size would be one more round trip to the X
  // server in every frame).
  int w = 0;
  int h = 0;
  getDrawableSize(w, h);
  glViewport(0, 0, w, h);
  setCapability(GL_DEPTH_TEST, false);
  setCapability(GL_LIGHTING, false);
  // The background quad is opaque: blending it (still enabled from the last frame) would only
  // make the rasteriser read every pixel back.
  setCapability(GL_BLEND, false);
  if (w != lastClearedWidth_ || h != lastClearedHeight_) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
            GL_ACCUM_BUFFER_BIT);
    lastClearedWidth_ = w;
    lastClearedHeight_ = h;
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, static_cast<double>(w), static_cast<double>(h), 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  activeTexture(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glColor4ub(0, 0, 0, 255);
  glBegin(GL_QUADS);
  glVertex2i(0, 0);
  glVertex2i(w, 0);
  glVertex2i(w, h);
  glVertex2i(0, h);
  glEnd();

  bindings_.clear();
  capabilities_.clear();
  setCapability(GL_BLEND, true);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  return true;
}

std::unique_ptr<AbstractSurface> GraphicsContextOpenGL::createSurface() {
  if (!openGLReady_)
    return nullptr;
  return std::make_unique<SurfaceOpenGL>(this);
}

std::unique_ptr<AbstractVertexBuffer> GraphicsContextOpenGL::createVertexBuffer() {
  if (!openGLReady_)
    return nullptr;
  return std::make_unique<VertexBufferOpenGL>(this);
}

void GraphicsContextOpenGL::unbindTexture() {
  bindTexture(GL_TEXTURE_2D, 0);
}

bool GraphicsContextOpenGL::drawIndexed(int firstIndex,
                                        int indexCount,
                                        int /*vertexCount*/,
                                        int baseVertex) {
  if (!openGLReady_ || !currentVertexBuffer_)
    return false;
  const uint16_t* indices = currentVertexBuffer_->indexArray() + firstIndex;
  if (glDrawElementsBaseVertex) {
    glDrawElementsBaseVertex(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices, baseVertex);
  } else {
    currentVertexBuffer_->pointArraysAt(currentVertexBuffer_->vertexArray() + baseVertex);
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
  }
  return true;
}

void GraphicsContextOpenGL::bindTexture(unsigned target, unsigned name) {
  const auto key = BindingKey(target, activeUnit_);
  auto it = bindings_.find(key);
  if (it != bindings_.end() && it->second == name)
    return;
  glBindTexture(target, name);
  bindings_[key] = name;
}

void GraphicsContextOpenGL::forgetTextureBindings() {
  for (auto it = bindings_.begin(); it != bindings_.end();) {
    if ((it->first >> 8) == GL_TEXTURE_2D)
      it = bindings_.erase(it);
    else
      ++it;
  }
}

void GraphicsContextOpenGL::bindBuffer(unsigned target, unsigned name) {
  const auto key = BindingKey(target, 0);
  auto it = bindings_.find(key);
  if (it != bindings_.end() && it->second == name)
    return;
  glBindBufferARB(target, name);
  bindings_[key] = name;
}

void GraphicsContextOpenGL::setCapability(unsigned capability, bool enabled) {
  auto it = capabilities_.find(capability);
  if (it != capabilities_.end() && it->second == enabled)
    return;
  if (enabled)
    glEnable(capability);
  else
    glDisable(capability);
  capabilities_[capability] = enabled;
}

void GraphicsContextOpenGL::activeTexture(int unit) {
  if (!glActiveTextureARB)
    return;
  glActiveTextureARB(GL_TEXTURE0_ARB + unit);
  activeUnit_ = unit;
}
