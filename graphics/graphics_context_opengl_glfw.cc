/*
 * Ties the OpenGL context to one GLFW window by drawing the queued batches, answering size queries
 * and keeping cursor objects. initOpenGL has to succeed first, since it sets the flag without
 * which the base class refuses to clear, draw or create surfaces. flush then unmaps the vertex
 * buffer and walks the batches in order, switching surfaces only where they change. setCursor and
 * setCursorImage share currentCursor_, so a change from a standard cursor to an image one, or
 * back, is noticed.
 */
#include "graphics/graphics_context_opengl_glfw.h"

#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "diagnostics/capi_loader.h"
#include "graphics/text_service_freetype.h"
#include "graphics/vertex_buffer_opengl.h"

namespace {

// Holds every value CursorShape can return, so the constructor creates them all and later lookups
// find an entry.
constexpr int kCursorShapes[] = {GLFW_ARROW_CURSOR,   GLFW_IBEAM_CURSOR,   GLFW_HAND_CURSOR,
                                 GLFW_HRESIZE_CURSOR, GLFW_VRESIZE_CURSOR, GLFW_CROSSHAIR_CURSOR};

int CursorShape(int kind) {
  switch (kind) {
    case 1:
      return GLFW_IBEAM_CURSOR;
    case 2:
      return GLFW_HAND_CURSOR;
    case 3:
      return GLFW_HRESIZE_CURSOR;
    case 4:
      return GLFW_VRESIZE_CURSOR;
    case 5:
      return GLFW_CROSSHAIR_CURSOR;
    default:
      return GLFW_ARROW_CURSOR;
  }
}

}  // namespace

GraphicsContextOpenGLGLFW::GraphicsContextOpenGLGLFW(GLFWwindow* window) : window_(window) {
  textService_ = std::make_unique<TextServiceFreeType>();
  for (int shape : kCursorShapes)
    standardCursors_[shape] = glfwCreateStandardCursor(shape);
}

GraphicsContextOpenGLGLFW::~GraphicsContextOpenGLGLFW() {
  for (auto& [shape, cursor] : standardCursors_) {
    // GLFW returns null when it cannot create a cursor, and that null is stored in the map.
    if (cursor)
      glfwDestroyCursor(cursor);
  }
  for (auto& [image, cursor] : imageCursors_) {
    if (cursor)
      glfwDestroyCursor(cursor);
  }
}

bool GraphicsContextOpenGLGLFW::initOpenGL() {
  if (initialized_)
    return false;
  // Set before loading, so a failed glewInit is not tried again; openGLReady() tells the outcome
  // afterwards.
  initialized_ = true;
  if (glewInit() != GLEW_OK)
    return false;
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  maxTextureSize_ = size;
  openGLReady_ = true;
  return true;
}

bool GraphicsContextOpenGLGLFW::flush() {
  checkDrawingThread();
  if (!vertexBuffer_)
    return true;
  // Has to come before the draws, because OpenGL rejects drawing from a buffer object that is
  // still mapped.
  vertexBuffer_->unmap();
  vertexBuffer_->bind();
  AbstractSurface* bound = nullptr;
  for (const Batch& batch : batches_) {
    // Batches with surfaces A, A, B cause two binds: A once for both of its batches, then B.
    if (batch.surface != bound) {
      // A surface leaves its program and texture units set; release them before the next one.
      if (bound)
        bound->unbind();
      bound = batch.surface;
      if (bound)
        bound->bind();
    }
    if (!batch.surface)
      unbindTexture();
    drawIndexed(batch.firstIndex, batch.indexCount, batch.vertexCount, batch.firstVertex);
  }
  if (bound)
    bound->unbind();
  resetBatches();
  return true;
}

void GraphicsContextOpenGLGLFW::getWindowSize(int& width, int& height) {
  glfwGetWindowSize(window_, &width, &height);
}

void GraphicsContextOpenGLGLFW::getDrawableSize(int& width, int& height) {
  glfwGetWindowSize(window_, &width, &height);
}

void GraphicsContextOpenGLGLFW::getWindowRect(int& x, int& y, int& width, int& height) {
  // The render thread asks in every 1 ms slice of its wait; each read is two round trips to the X
  // server whose replies also wake the main loop. The window cannot move or resize noticeably
  // faster than frames are drawn, so a read at most every few milliseconds is as good.
  const auto now = std::chrono::steady_clock::now();
  // With polls 1 ms apart, a read at 0 ms serves the calls at 1 to 4 ms and the one at 5 ms reads
  // again. rectRead_ forces the first read, when lastRectRead_ holds no real time yet.
  if (rectRead_ && now - lastRectRead_ < kRectReadInterval) {
    x = lastX_;
    y = lastY_;
    width = lastWidth_;
    height = lastHeight_;
    return;
  }
  rectRead_ = true;
  lastRectRead_ = now;
  int px = 0;
  int py = 0;
  glfwGetWindowPos(window_, &px, &py);
  // A minimised window reports -32000.
  if (px > -32000 && py > -32000) {
    // Ordinary negative positions pass, such as x = -1920 on a monitor left of the primary one.
    lastX_ = px;
    lastY_ = py;
  }
  int w = 0;
  int h = 0;
  glfwGetWindowSize(window_, &w, &h);
  // The stored size starts at 1 x 1 and changes only here, so callers never receive a zero size.
  if (w > 0 && h > 0) {
    lastWidth_ = w;
    lastHeight_ = h;
  }
  x = lastX_;
  y = lastY_;
  width = lastWidth_;
  height = lastHeight_;
}

GLFWcursor* GraphicsContextOpenGLGLFW::standardCursor(int shape) {
  auto it = standardCursors_.find(shape);
  if (it != standardCursors_.end())
    return it->second;
  GLFWcursor* cursor = glfwCreateStandardCursor(shape);
  standardCursors_[shape] = cursor;
  return cursor;
}

void GraphicsContextOpenGLGLFW::setCursor(int kind) {
  GLFWcursor* cursor = standardCursor(CursorShape(kind));
  if (cursor == currentCursor_)
    return;
  glfwSetCursor(window_, cursor);
  currentCursor_ = cursor;
}

void GraphicsContextOpenGLGLFW::setCursorImage(std::shared_ptr<CursorImage> image) {
  if (!image)
    return;
  // Keyed by the pointer, not the pixels: equal images in two objects get two cursors. The map's
  // reference keeps the image alive, so its address cannot be reused for another one.
  auto it = imageCursors_.find(image);
  GLFWcursor* cursor = nullptr;
  if (it != imageCursors_.end()) {
    cursor = it->second;
  } else {
    GLFWimage pixels{image->width, image->height, image->pixels.data()};
    cursor = glfwCreateCursor(&pixels, image->hotX, image->hotY);
    imageCursors_[image] = cursor;
  }
  if (cursor == currentCursor_)
    return;
  glfwSetCursor(window_, cursor);
  currentCursor_ = cursor;
}

const char* GraphicsContextOpenGLGLFW::getClipboardText() {
  // GLFW owns the returned string, which lasts only until the next clipboard call; it is null when
  // there is no text to give.
  return glfwGetClipboardString(window_);
}

void GraphicsContextOpenGLGLFW::setClipboardText(const char* text) {
  glfwSetClipboardString(window_, text);
}

bool GraphicsContextOpenGLGLFW::swapBuffers() {
  CAPILoader::instance().markSection("SWAP BUFFERS", true);
  glfwSwapBuffers(window_);
  CAPILoader::instance().markSection("SWAP BUFFERS", false);
  return true;
}
