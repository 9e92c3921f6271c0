#ifndef GRAPHICS_GRAPHICS_CONTEXT_OPENGL_GLFW_H_
#define GRAPHICS_GRAPHICS_CONTEXT_OPENGL_GLFW_H_

#include <chrono>
#include <map>
#include <memory>

#include "graphics/graphics_context_opengl.h"

struct GLFWwindow;
struct GLFWcursor;

// The OpenGL graphics context of one GLFW window (not owned): the window's sizes, cursors and
// clipboard, the batch flush and the marked buffer swap. Constructed and destroyed on the main
// thread (cursors), drawn on the thread that has the window's context current; setCursor and the
// clipboard on the main thread.
class GraphicsContextOpenGLGLFW : public GraphicsContextOpenGL {
 public:
  explicit GraphicsContextOpenGLGLFW(GLFWwindow* window);
  ~GraphicsContextOpenGLGLFW() override;

  bool flush() override;
  void getWindowSize(int& width, int& height) override;
  void getDrawableSize(int& width, int& height) override;
  // Position and size, read from the window system at most every 5 ms; a minimised window's
  // position and an empty size are replaced by the last valid ones. Render thread.
  void getWindowRect(int& x, int& y, int& width, int& height) override;
  void setCursor(int kind) override;
  void setCursorImage(std::shared_ptr<CursorImage> image) override;
  const char* getClipboardText() override;
  void setClipboardText(const char* text) override;
  bool swapBuffers() override;
  // Loads the OpenGL entry points once, with the window's context current.
  bool initOpenGL() override;
  bool isReady() override { return true; }

  GLFWwindow* window() const { return window_; }

 private:
  GLFWcursor* standardCursor(int shape);

  GLFWwindow* window_;
  int lastX_ = 0;
  int lastY_ = 0;
  int lastWidth_ = 1;
  int lastHeight_ = 1;
  std::map<int, GLFWcursor*> standardCursors_;
  std::map<std::shared_ptr<CursorImage>, GLFWcursor*> imageCursors_;
  GLFWcursor* currentCursor_ = nullptr;
  static constexpr std::chrono::milliseconds kRectReadInterval{5};
  bool rectRead_ = false;
  std::chrono::steady_clock::time_point lastRectRead_;
  bool initialized_ = false;
};

#endif  // GRAPHICS_GRAPHICS_CONTEXT_OPENGL_GLFW_H_
