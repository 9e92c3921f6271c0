#ifndef TESTS_WINDOW_TEST_WINDOW_H_
#define TESTS_WINDOW_TEST_WINDOW_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "window/glfw_app_main_window.h"

// An ordered, thread-safe list of what happened, in the words of the hooks that saw it.
class EventLog {
 public:
  void add(const std::string& event);
  std::vector<std::string> events() const;
  bool contains(const std::string& event) const;
  // Index of the first event equal to `event`, or -1.
  int indexOf(const std::string& event) const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> events_;
};

// A GUI root that records its input and counts its updates and renders.
class RecordingGUI : public WindowGUI {
 public:
  explicit RecordingGUI(EventLog* log) : log_(log) {}
  ~RecordingGUI() override;

  bool update(const GUIFrameInfo& frame) override;
  void render(AbstractGraphicsContext* graphics) override;
  bool mouseMove(int x, int y) override;
  bool mouseButton(int button, bool pressed) override;
  bool scroll(double dx, double dy) override;
  bool key(int key, int scancode, int action, int mods) override;
  bool character(unsigned codepoint) override;
  void pointerLeft() override;

  std::atomic<int> updates{0};
  std::atomic<int> renders{0};
  std::atomic<bool> wantsRedraw{false};
  std::atomic<int> lastFrameWidth{-1};

 private:
  EventLog* log_;
};

// A main window whose hooks write to an EventLog: "init", "render start" (with the thread name),
// "render stop", "destroy" (noting whether a "CV Render" thread still exists and whether the
// OpenGL context is current) and "command <id>".
class TestWindow : public GLFWAppMainWindow {
 public:
  explicit TestWindow(EventLog* log) : log_(log) {}

  void onCommand(int id) override;
  void onInit() override;
  void onRenderStart() override;
  void onRenderStop() override;
  void onDestroy() override;
  std::shared_ptr<WindowGUI> createGUI(PlayerGUICommandHandler* handler,
                                       GraphicsContextOpenGLGLFW* graphics) override;

  RecordingGUI* recordingGUI() const { return recording_; }
  PlayerGUICommandHandler* commandHandler() const { return handler_; }

 private:
  EventLog* log_;
  RecordingGUI* recording_ = nullptr;
  PlayerGUICommandHandler* handler_ = nullptr;
};

// True when a thread of this process is named "CV Render".
bool RenderThreadExists();

// A native window: the X11 window id, or the Windows window handle.
using NativeWindow = uintptr_t;
NativeWindow NativeWindowId(GLFWwindow* window);

// Sends the window what its close button sends: on X11 what a window manager sends
// (WM_PROTOCOLS / WM_DELETE_WINDOW, over a connection of its own), on Windows WM_CLOSE. Any
// thread.
bool SendCloseRequest(NativeWindow native);

// Sends the window a synthetic press (no release) of the key named like "a" or "Escape" (X11's key
// names; on Windows "a", "Escape", "Tab", "space" and "Return"). Synthetic events leave the
// system's key state alone, so nothing stays held for later tests. Any thread.
bool SendKeyPress(NativeWindow native, const char* keysymName);

// Synthetic pointer and key events straight to the window (as SendKeyPress): a move to (x, y) in
// window pixels, a press or release of pointer button `button` (1 left, 2 middle, 3 right) at
// (x, y), a press or release of the key named like "Tab". Any thread; false when the display or
// the key name is unknown.
bool SendPointerMove(NativeWindow native, int x, int y);
bool SendPointerButton(NativeWindow native, int x, int y, unsigned button, bool press);
bool SendKey(NativeWindow native, const char* keysymName, bool press);

#ifndef _WIN32
// The window's _NET_WM_ICON property as its list of 32-bit items; empty when it has none.
std::vector<unsigned long> NetWmIcon(NativeWindow native);
#endif

// Waits up to `seconds` for `done`, pumping nothing; false on time-out. The default only ends a
// test that has already failed: it is far above what a loaded machine takes.
bool WaitFor(const std::function<bool()>& done, double seconds = 20.0);

#endif  // TESTS_WINDOW_TEST_WINDOW_H_
