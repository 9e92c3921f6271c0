#ifndef WINDOW_GLFW_APP_WINDOW_H_
#define WINDOW_GLFW_APP_WINDOW_H_

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "window/glfw_app_window_command_handler.h"
#include "window/glfw_handler_win32.h"
#include "window/glfw_message_thread.h"
#include "window/gui_frame_info.h"
#include "window/window_gui.h"
#include "window/window_icon_pixels.h"

class GraphicsContextOpenGLGLFW;

// The top-level window: a GLFW window with its graphics context, its GUI root and its render
// thread ("CV Render"). Threads: init, input delivery, onClose and the teardown on the main
// thread; GUI update and drawing, the frame hooks and every OpenGL call in between on the render
// thread; requestClose and requestRedraw from any thread. Lock order (docs/threads.md): the window
// lock comes first of all locks, then a state's lock or the GUI's; the redraw and handle locks are
// leaves.
class GLFWAppWindow : public glfwHandlerWin32, public GLFWMessageThread {
 public:
  GLFWAppWindow();
  // Tears the window down if that has not happened yet.
  ~GLFWAppWindow() override;

  // Creates, scales, positions and shows the window, makes its graphics context and GUI root, and
  // starts the render thread. Position and size in logical pixels. False when the window cannot be
  // made; an OpenGL that cannot be started throws the plain text "error". Main thread, after
  // glfwInit.
  bool init(int x,
            int y,
            int width,
            int height,
            const std::string& title,
            bool resizable,
            bool decorated);
  // The same, centred on the primary monitor.
  bool init(int width, int height, const std::string& title, bool resizable, bool decorated);

  bool onCursorPos(double x, double y) override;
  bool onMouseButton(int button, int action, int mods) override;
  bool onScroll(double dx, double dy) override;
  bool onKey(int key, int scancode, int action, int mods) override;
  bool onChar(unsigned codepoint) override;
  // Marks the teardown as due: the main loop runs it right after this event wait (GLFW forbids
  // destroying a window from its own callback). A window that is not the loop's own is torn down
  // and deleted by the main loop's next pass. Returns 1.
  int onClose() override;
  void onRefresh() override;
  void onFocus(int focused) override;

  // Commands of the GUI's buttons.
  virtual void onCommand(int id) = 0;
  // Render thread, before every GUI update, with the window lock held.
  virtual void onFrameUpdate() {}
  // Main thread, once at the end of init, with the OpenGL context current.
  virtual void onInit() {}
  // Main thread, at teardown after the render thread ended, with the OpenGL context current (none
  // when another program destroyed the window: OpenGL calls then do nothing).
  virtual void onDestroy() {}
  // Render thread, once before its loop / after it, with the window lock held.
  virtual void onRenderStart() {}
  virtual void onRenderStop() {}
  // Render thread, after every drawn frame and before its batch is flushed.
  virtual void onFrameRendered() {}
  // The time every frame's GUI update receives, in seconds: the window library's clock. Render
  // thread.
  virtual double frameTime() const;

  // The GUI root of this window, made by init once the graphics context exists (main thread,
  // OpenGL context current). Without one the window draws black frames.
  virtual std::shared_ptr<WindowGUI> createGUI(PlayerGUICommandHandler* handler,
                                               GraphicsContextOpenGLGLFW* graphics);

  // Joins the render thread, calls onDestroy with the context current, releases the GUI, destroys
  // the GLFW window and deletes the graphics context. Main thread; later calls do nothing.
  void shutdownWindow();
  // Gives the window an icon in several sizes, from which the window manager picks; images with a
  // size of 0 or no pixels are left out, and none at all restores the default icon. Main thread,
  // after init.
  void setIcon(const std::vector<WindowIconPixels>& images);
  // Windows: loads the program's icon resource `resourceId` in the system's large and small icon
  // sizes and makes them the icons of the window's class; the teardown puts the class's previous
  // icons back before it destroys the window. False when the resource cannot be loaded, and the
  // window keeps the icon it has. X11 has neither window classes nor icon resources: false (setIcon
  // gives an X11 window its icon). Main thread, after init.
  bool setClassIcon(int resourceId);
  // Marks the window to close; the message loop wakes and tears it down, and the render thread
  // leaves its loop. Any thread, also before init and after the teardown.
  void requestClose();
  // Whether the window was marked to close: by requestClose, Escape, the teardown or the window
  // library (the close button). The main and render threads, while the window exists.
  bool shouldClose() const;
  // Wakes the render thread for a frame. Any thread.
  void requestRedraw();
  // Another program destroyed the native window: from now on nothing draws into it or makes its
  // context current (the window library would query the gone window's size and use what the
  // failed query left), and the window closes as by requestClose. Logged once. Any thread.
  void noteWindowDestroyed();
  // The window size in logical pixels. Any thread after init.
  void logicalSize(int& width, int& height) const;

  GLFWwindow* glfwWindow() const { return window_; }
  GraphicsContextOpenGLGLFW* graphics() const { return graphics_.get(); }
  std::shared_ptr<WindowGUI> gui() const { return gui_; }
  std::recursive_mutex& windowLock() { return windowLock_; }
  int x() const { return x_; }
  int y() const { return y_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int frameRateLimit() const { return frameRateLimit_; }

 private:
  void renderThreadMain();
  // Under the window lock: onFrameUpdate, then the GUI's update; true when a redraw is needed.
  bool updateStep();
  GUIFrameInfo frameInfo();
  void logRenderer();
  // Puts back the class icons setClassIcon replaced and frees its own. Main thread, while `window`
  // (this window's) exists.
  void restoreClassIcon(GLFWwindow* window);

  std::unique_ptr<GraphicsContextOpenGLGLFW> graphics_;
  GLFWAppWindowCommandHandler commandHandler_;
  std::shared_ptr<WindowGUI> gui_;
  std::recursive_mutex windowLock_;
  std::thread renderThread_;
  std::mutex redrawLock_;
  std::condition_variable redrawSignal_;
  bool redrawRequested_ = true;
  GLFWwindow* window_ = nullptr;
  // The class icons setClassIcon loaded (large, small) and those they replaced; Windows only.
  void* classIcons_[2] = {nullptr, nullptr};
  intptr_t previousClassIcons_[2] = {0, 0};
  std::atomic<bool> closeRequested_{false};
  std::atomic<bool> windowGone_{false};
  int x_ = 0;
  int y_ = 0;
  int width_ = 0;
  int height_ = 0;
  const bool escapeCloses_ = true;
  const int frameRateLimit_ = 120;
};

#endif  // WINDOW_GLFW_APP_WINDOW_H_
