/*
 * Builds a GLFW window with its OpenGL context, GUI root and render thread, feeds it input and
 * takes it down again. The init overload with a position does the set-up with the context current
 * on the calling thread, then releases it and starts the render thread; shutdownWindow joins that
 * thread before taking the context back. Mouse, key and character events reach the GUI root under
 * the window lock, which keeps them apart from the render thread's updates and drawing.
 */
#include "window/glfw_app_window.h"

#include <GL/glew.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "app/core/display_scale.h"
#include "diagnostics/log_record.h"
#include "graphics/graphics_context_opengl_glfw.h"
#include "window/glfw_logger.h"
#include "window/window_system_watch.h"

// The handler only stores this pointer, so it may be given an object still under construction.
GLFWAppWindow::GLFWAppWindow() : commandHandler_(this) {}

// Derived parts are already destroyed here, so a teardown started from this point reaches the
// base's empty onDestroy. A derived class that needs its own must have shutdownWindow called
// earlier.
GLFWAppWindow::~GLFWAppWindow() {
  shutdownWindow();
}

bool GLFWAppWindow::init(int width,
                         int height,
                         const std::string& title,
                         bool resizable,
                         bool decorated) {
  return init(0, 0, width, height, title, resizable, decorated);
}

bool GLFWAppWindow::init(int x,
                         int y,
                         int width,
                         int height,
                         const std::string& title,
                         bool resizable,
                         bool decorated) {
  // GLFW keeps hints for later windows, so both are set either way.
  glfwWindowHint(GLFW_RESIZABLE, resizable ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_DECORATED, decorated ? GLFW_TRUE : GLFW_FALSE);

  const float scale = DisplayScale();
  x_ = static_cast<int>(static_cast<float>(x) * scale);
  y_ = static_cast<int>(static_cast<float>(y) * scale);
  // At a scale of 1.5, a requested 800 by 600 becomes 1200 by 900; fractions are cut off.
  width_ = static_cast<int>(static_cast<float>(width) * scale);
  height_ = static_cast<int>(static_cast<float>(height) * scale);

  GLFWwindow* window = glfwCreateWindow(width_, height_, title.c_str(), nullptr, nullptr);
  if (!window)
    return false;
  window_ = window;
  // From here on the render thread draws into a window that another program may destroy.
  InstallWindowSystemErrorHandler();
  WatchWindow(window_);

  // The box around all monitors: two 1920-wide ones side by side give minX 0 and maxX 3840.
  int minX = INT_MAX;
  int minY = INT_MAX;
  int maxX = INT_MIN;
  int maxY = INT_MIN;
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  for (int i = 0; i < count; ++i) {
    int mx = 0;
    int my = 0;
    glfwGetMonitorPos(monitors[i], &mx, &my);
    const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
    if (!mode)
      continue;
    minX = std::min(minX, mx);
    maxX = std::max(maxX, mx + mode->width);
    minY = std::min(minY, my);
    maxY = std::max(maxY, my + mode->height);
  }
  // A position outside the box falls back to 0, which means "centre" below. With one 1080-high
  // monitor at the origin, y is kept from 21 to 1059.
  if (x_ >= maxX || x_ <= minX)
    x_ = 0;
  if (y_ >= maxY - 20 || y_ <= minY + 20)
    y_ = 0;
  if (GLFWmonitor* primary = glfwGetPrimaryMonitor()) {
    if (const GLFWvidmode* mode = glfwGetVideoMode(primary)) {
      // The overload without a position passes 0 and lands here: a 1200-wide window on a 1920-wide
      // monitor gets x 360.
      if (x_ == 0)
        x_ = (mode->width - width_) / 2;
      if (y_ == 0)
        y_ = (mode->height - height_) / 2;
    }
  }
  glfwSetWindowPos(window_, x_, y_);
  glfwMakeContextCurrent(window_);

  graphics_ = std::make_unique<GraphicsContextOpenGLGLFW>(window_);
  graphics_->setScale(DisplayScale());
  graphics_->setDpi(DisplayDpi());
  graphics_->initRenderer();

  gui_.reset();
  gui_ = createGUI(&commandHandler_, graphics_.get());

  // Callbacks come after graphics_ is made, because onCursorPos uses it without a test.
  registerCallbacks(window_, this);
  glfwSetErrorCallback(&GLFWLogger::log);
  installPlatformHandler(window_);

  onInit();
  logRenderer();
  // A context can be current on only one thread at a time, so it is released before the render
  // thread claims it.
  glfwMakeContextCurrent(nullptr);

  renderThread_ = std::thread(&GLFWAppWindow::renderThreadMain, this);
  return true;
}

void GLFWAppWindow::logRenderer() {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  LOG_INFO("GLFWAppWindow::init") << "GPU: " << (renderer ? renderer : "");
  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  char text[128];
  // GLEW leaves the entry points of unsupported extensions null, so testing the pointer gives the
  // 1 or 0.
  std::snprintf(text, sizeof(text), "GPU Caps: [t %d] [pbo %d] [mt %d] [np2 %d]", maxTexture,
                glGenBuffersARB ? 1 : 0, glActiveTextureARB && glMultiTexCoord2fARB ? 1 : 0,
                GLEW_ARB_texture_non_power_of_two ? 1 : 0);
  LOG_INFO("GLFWAppWindow::init") << text;
  std::snprintf(text, sizeof(text), "GPU Caps2: [glsl %d] [arb %d]",
                glCreateProgramObjectARB ? 1 : 0, glGenProgramsARB ? 1 : 0);
  LOG_INFO("GLFWAppWindow::init") << text;
  std::snprintf(text, sizeof(text), "GPU Caps3: [interop9 %d] [interop11 %d]", 1, 1);
  LOG_INFO("GLFWAppWindow::init") << text;
}

std::shared_ptr<WindowGUI> GLFWAppWindow::createGUI(PlayerGUICommandHandler* /*handler*/,
                                                    GraphicsContextOpenGLGLFW* /*graphics*/) {
  return nullptr;
}

// Scales drawable pixels to the GUI's logical ones: x 600 in a 1200-wide drawable with a logical
// width of 800 becomes 400. An empty drawable is turned away before the division.
bool GLFWAppWindow::onCursorPos(double x, double y) {
  int logicalWidth = 0;
  int logicalHeight = 0;
  int drawableWidth = 0;
  int drawableHeight = 0;
  graphics_->getLogicalSize(logicalWidth, logicalHeight);
  graphics_->getDrawableSize(drawableWidth, drawableHeight);
  if (drawableWidth <= 0 || drawableHeight <= 0)
    return false;
  const int gx = static_cast<int>(x / drawableWidth * logicalWidth);
  const int gy = static_cast<int>(y / drawableHeight * logicalHeight);
  std::lock_guard<std::recursive_mutex> lock(windowLock_);
  return gui_ ? gui_->mouseMove(gx, gy) : false;
}

bool GLFWAppWindow::onMouseButton(int button, int action, int /*mods*/) {
  // The GUI numbers the middle button 1 and the right one 2, the reverse of GLFW. GLFW can report
  // buttons above 4, which would index past this table.
  static const int kGUIButton[] = {0, 2, 1, 3, 4};
  if (button < 0 || button > 4)
    return false;
  std::lock_guard<std::recursive_mutex> lock(windowLock_);
  return gui_ ? gui_->mouseButton(kGUIButton[button], action == GLFW_PRESS) : false;
}

bool GLFWAppWindow::onScroll(double dx, double dy) {
  std::lock_guard<std::recursive_mutex> lock(windowLock_);
  return gui_ ? gui_->scroll(dx, dy) : false;
}

bool GLFWAppWindow::onKey(int key, int scancode, int action, int mods) {
  // The GUI does not see this key press, though the release still goes to it.
  if (escapeCloses_ && key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) {
    glfwSetWindowShouldClose(window_, 1);
    closeRequested_.store(true);
    return true;
  }
  std::lock_guard<std::recursive_mutex> lock(windowLock_);
  return gui_ ? gui_->key(key, scancode, action, mods) : false;
}

bool GLFWAppWindow::onChar(unsigned codepoint) {
  std::lock_guard<std::recursive_mutex> lock(windowLock_);
  return gui_ ? gui_->character(codepoint) : false;
}

// Gaining focus clears the pointer state just as losing it does.
void GLFWAppWindow::onFocus(int /*focused*/) {
  std::lock_guard<std::recursive_mutex> lock(windowLock_);
  if (gui_)
    gui_->pointerLeft();
}

void GLFWAppWindow::onRefresh() {
  requestRedraw();
}

int GLFWAppWindow::onClose() {
  GLFWMessageThread& loop = GLFWMessageThread::instance();
  if (loop.mainWindow() == this) {
    loop.stopLoop();
  } else {
    // The object must come from new and stay alive until the call runs. The destructor's own
    // shutdownWindow then finds window_ null and returns.
    loop.post([this] {
      shutdownWindow();
      delete this;
    });
  }
  return 1;
}

void GLFWAppWindow::requestRedraw() {
  std::lock_guard<std::mutex> lock(redrawLock_);
  // The flag keeps a request made while the render thread is busy, when the signal alone would be
  // lost.
  redrawRequested_ = true;
  redrawSignal_.notify_all();
}

void GLFWAppWindow::noteWindowDestroyed() {
  // The exchange lets only the first caller through.
  if (windowGone_.exchange(true))
    return;
  LOG_WARNING("GLFWAppWindow::noteWindowDestroyed")
      << "the window was destroyed by another program";
  requestClose();
}

void GLFWAppWindow::requestClose() {
  // A flag of our own rather than the window library's, which is not synchronised between
  // threads: both loops read this one.
  closeRequested_.store(true);
  GLFWMessageThread::instance().wake();
}

bool GLFWAppWindow::shouldClose() const {
  return closeRequested_.load() || glfwWindowShouldClose(window_);
}

void GLFWAppWindow::setIcon(const std::vector<WindowIconPixels>& images) {
  if (!window_)
    return;
  // GLFW copies the pixels before it returns, so this list can be local.
  std::vector<GLFWimage> sizes;
  for (const WindowIconPixels& image : images) {
    if (image.width > 0 && image.height > 0 && image.rgba)
      sizes.push_back(GLFWimage{image.width, image.height, const_cast<uint8_t*>(image.rgba)});
  }
  glfwSetWindowIcon(window_, static_cast<int>(sizes.size()),
                    sizes.empty() ? nullptr : sizes.data());
}

// Undoes init's scaling, with rounding down both ways: at 1.5, a requested 801 is stored as 1201
// and comes back as 800.
void GLFWAppWindow::logicalSize(int& width, int& height) const {
  const float scale = DisplayScale();
  width = static_cast<int>(static_cast<float>(width_) / scale);
  height = static_cast<int>(static_cast<float>(height_) / scale);
}

void GLFWAppWindow::shutdownWindow() {
  if (!window_)
    return;
  // The render thread leaves its loop once the window is marked to close.
  glfwSetWindowShouldClose(window_, 1);
  // Must precede the join, which would otherwise wait on a loop with no reason to end.
  closeRequested_.store(true);
  if (renderThread_.joinable())
    renderThread_.join();
  // Possible only after the join, since the render thread gives up the context as it ends.
  if (!windowGone_.load())
    glfwMakeContextCurrent(window_);
  onDestroy();
  {
    // Input delivery reads the root under this lock; from here on it finds none and drops the
    // event.
    std::lock_guard<std::recursive_mutex> lock(windowLock_);
    gui_.reset();
  }
  GLFWwindow* window = window_;
  // Cleared before the destruction, so that a nested or later call returns at once.
  window_ = nullptr;
  UnwatchWindow(window);
  // Before the window goes: its destruction sends it messages, and the derived parts of this
  // object may be gone already (the base's destructor tears down too).
  removePlatformHandler(window);
  restoreClassIcon(window);
  glfwDestroyWindow(window);
  glfwMakeContextCurrent(nullptr);
  // Comes after the window's destruction, because a cursor event until then would still use
  // graphics_.
  graphics_.reset();
}
