// The render thread of GLFWAppWindow: GUI update every pass, a frame when asked, told by the GUI
// or after 10 ms of waiting, and pacing to the frame-rate limit.

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>

#include "app/core/thread_name.h"
#include "diagnostics/clock.h"
#include "graphics/graphics_context_opengl_glfw.h"
#include "platform/thread_identity.h"
#include "window/glfw_app_window.h"
#include "window/window_system_watch.h"

namespace {

constexpr uint64_t kIdleRedrawMicroseconds = 10000;

}  // namespace

double GLFWAppWindow::frameTime() const {
  return glfwGetTime();
}

GUIFrameInfo GLFWAppWindow::frameInfo() {
  GUIFrameInfo frame;
  frame.time = frameTime();
  graphics_->getWindowRect(frame.x, frame.y, frame.width, frame.height);
  return frame;
}

bool GLFWAppWindow::updateStep() {
  std::lock_guard<std::recursive_mutex> lock(windowLock_);
  onFrameUpdate();
  const GUIFrameInfo frame = frameInfo();
  return gui_ ? gui_->update(frame) : false;
}

void GLFWAppWindow::renderThreadMain() {
  SetThreadName(platform::CurrentThreadId(), "CV Render");
  glfwMakeContextCurrent(window_);
  // Quads and flushes belong to this thread from now on; the GUI's render says so again.
  graphics_->setDrawingThread(std::this_thread::get_id());
  {
    std::lock_guard<std::recursive_mutex> lock(windowLock_);
    const GUIFrameInfo frame = frameInfo();
    if (gui_)
      gui_->update(frame);
    onRenderStart();
  }

  while (!shouldClose()) {
    const uint64_t frameStart = UniqueMicroseconds();
    {
      std::lock_guard<std::recursive_mutex> lock(windowLock_);
      runPostedCalls();
    }
    bool redraw = updateStep();
    {
      std::lock_guard<std::mutex> lock(redrawLock_);
      redraw = redraw || redrawRequested_;
    }
    if (!redraw) {
      const uint64_t waitStart = UniqueMicroseconds();
      for (;;) {
        const bool needed = updateStep();
        if (UniqueMicroseconds() - waitStart > kIdleRedrawMicroseconds || needed) {
          redraw = true;
          break;
        }
        std::unique_lock<std::mutex> lock(redrawLock_);
        redrawSignal_.wait_for(lock, std::chrono::milliseconds(1));
        redraw = redrawRequested_;
        redrawRequested_ = false;
        if (redraw)
          break;
      }
    }
    {
      std::lock_guard<std::mutex> lock(redrawLock_);
      redrawRequested_ = false;
    }
    // The frame's first drawing call asks the window system for the window's size: not once
    // another program has destroyed it. (It may still do so in the moment between this look and
    // that call.)
    if (windowGone_.load() || WindowDestroyed(window_)) {
      noteWindowDestroyed();
      break;
    }
    if (redraw) {
      graphics_->Clear();
      {
        std::lock_guard<std::recursive_mutex> lock(windowLock_);
        if (gui_)
          gui_->render(graphics_.get());
      }
      onFrameRendered();
      {
        std::lock_guard<std::recursive_mutex> lock(windowLock_);
        graphics_->flush();
      }
      graphics_->present();
    }
    const double elapsed = static_cast<double>(UniqueMicroseconds() - frameStart) / 1000.0;
    const double period = 1000.0 / frameRateLimit_;
    if (elapsed < period - 0.05) {
      int64_t sleepMs = static_cast<int64_t>((period - elapsed) * 1000.0) / 1000;
      if (sleepMs < 0)
        sleepMs = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    }
  }

  {
    std::lock_guard<std::recursive_mutex> lock(windowLock_);
    onRenderStop();
  }
  glfwMakeContextCurrent(nullptr);
}
