#ifndef WINDOW_GLFW_HANDLER_BASE_H_
#define WINDOW_GLFW_HANDLER_BASE_H_

struct GLFWwindow;

// Receives the events of one GLFW window. Every callback comes on the main thread, from inside the
// message loop's event wait.
class glfwHandlerBase {
 public:
  virtual ~glfwHandlerBase() = default;

  virtual void installPlatformHandler(GLFWwindow* /*window*/) {}
  virtual bool onCursorPos(double x, double y) = 0;
  virtual bool onMouseButton(int button, int action, int mods) = 0;
  virtual bool onScroll(double dx, double dy) = 0;
  virtual bool onKey(int key, int scancode, int action, int mods) = 0;
  virtual bool onChar(unsigned codepoint) = 0;
  virtual int onClose() = 0;
  virtual void onRefresh() = 0;
  virtual void onFocus(int focused) = 0;
  virtual void onPos(int /*x*/, int /*y*/) {}
  virtual void onSize(int /*width*/, int /*height*/) {}
  virtual void onIconify(int /*iconified*/) {}
  virtual void onCursorEnter(int /*entered*/) {}

  // Makes `handler` the window's user pointer and routes the window's key, cursor, button,
  // scroll, character, refresh, close, focus, position, size, iconify and cursor-enter callbacks
  // to it. Main thread.
  static void registerCallbacks(GLFWwindow* window, glfwHandlerBase* handler);
};

#endif  // WINDOW_GLFW_HANDLER_BASE_H_
