#include "tests/window/test_window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "graphics/abstract_graphics_context.h"
#include "platform/thread_identity.h"

void EventLog::add(const std::string& event) {
  std::lock_guard<std::mutex> lock(lock_);
  events_.push_back(event);
}

std::vector<std::string> EventLog::events() const {
  std::lock_guard<std::mutex> lock(lock_);
  return events_;
}

bool EventLog::contains(const std::string& event) const {
  return indexOf(event) >= 0;
}

int EventLog::indexOf(const std::string& event) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = std::find(events_.begin(), events_.end(), event);
  return it == events_.end() ? -1 : static_cast<int>(it - events_.begin());
}

RecordingGUI::~RecordingGUI() {
  log_->add("gui released");
}

bool RecordingGUI::update(const GUIFrameInfo& frame) {
  ++updates;
  lastFrameWidth = frame.width;
  return wantsRedraw.load();
}

void RecordingGUI::render(AbstractGraphicsContext* graphics) {
  graphics->setDrawingThread(std::this_thread::get_id());
  ++renders;
}

bool RecordingGUI::mouseMove(int x, int y) {
  log_->add("move " + std::to_string(x) + "," + std::to_string(y));
  return true;
}

bool RecordingGUI::mouseButton(int button, bool pressed) {
  log_->add("button " + std::to_string(button) + (pressed ? " pressed" : " released"));
  return true;
}

bool RecordingGUI::scroll(double dx, double dy) {
  log_->add("scroll " + std::to_string(static_cast<int>(dx)) + "," +
            std::to_string(static_cast<int>(dy)));
  return true;
}

bool RecordingGUI::key(int key, int /*scancode*/, int action, int /*mods*/) {
  log_->add("key " + std::to_string(key) + " action " + std::to_string(action));
  return true;
}

bool RecordingGUI::character(unsigned codepoint) {
  log_->add("char " + std::to_string(codepoint));
  return true;
}

void RecordingGUI::pointerLeft() {
  log_->add("pointer left");
}

void TestWindow::onCommand(int id) {
  log_->add("command " + std::to_string(id));
}

void TestWindow::onInit() {
  log_->add(glfwGetCurrentContext() == glfwWindow() ? "init" : "init without context");
}

void TestWindow::onRenderStart() {
  log_->add("render start on " + platform::CurrentThreadName());
}

void TestWindow::onRenderStop() {
  log_->add("render stop");
}

void TestWindow::onDestroy() {
  log_->add(std::string("destroy") + (RenderThreadExists() ? " with render thread" : "") +
            (glfwGetCurrentContext() == glfwWindow() ? "" : " without context"));
}

std::shared_ptr<WindowGUI> TestWindow::createGUI(PlayerGUICommandHandler* handler,
                                                 GraphicsContextOpenGLGLFW* /*graphics*/) {
  handler_ = handler;
  auto gui = std::make_shared<RecordingGUI>(log_);
  recording_ = gui.get();
  return gui;
}

bool RenderThreadExists() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "CV Render")
      return true;
  }
  return false;
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

unsigned long NativeWindowId(GLFWwindow* window) {
  return glfwGetX11Window(window);
}

bool SendCloseRequest(unsigned long native) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = native;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, native, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return sent != 0;
}

bool SendKeyPress(unsigned long native, const char* keysymName) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  XEvent event{};
  event.xkey.type = KeyPress;
  event.xkey.display = display;
  event.xkey.window = native;
  event.xkey.root = DefaultRootWindow(display);
  event.xkey.subwindow = None;
  event.xkey.time = CurrentTime;
  event.xkey.same_screen = True;
  event.xkey.keycode = XKeysymToKeycode(display, XStringToKeysym(keysymName));
  const Status sent = XSendEvent(display, native, True, KeyPressMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return sent != 0 && event.xkey.keycode != 0;
}

std::vector<unsigned long> NetWmIcon(unsigned long native) {
  std::vector<unsigned long> items;
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return items;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
  if (XGetWindowProperty(display, native, property, 0, 1 << 20, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands out format-32 items as longs, which may come sign-extended.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i)
      items.push_back(values[i] & 0xffffffffu);
  }
  if (data)
    XFree(data);
  XCloseDisplay(display);
  return items;
}

namespace {

// Fills the fields every pointer or key event shares and sends it with `mask`.
bool SendInputEvent(unsigned long native, XEvent& event, long mask) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  event.xany.display = display;
  event.xany.window = native;
  const Status sent = XSendEvent(display, native, True, mask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return sent != 0;
}

}  // namespace

bool SendPointerMove(unsigned long native, int x, int y) {
  XEvent event{};
  event.xmotion.type = MotionNotify;
  event.xmotion.x = x;
  event.xmotion.y = y;
  event.xmotion.same_screen = True;
  event.xmotion.time = CurrentTime;
  return SendInputEvent(native, event, PointerMotionMask);
}

bool SendPointerButton(unsigned long native, int x, int y, unsigned button, bool press) {
  XEvent event{};
  event.xbutton.type = press ? ButtonPress : ButtonRelease;
  event.xbutton.x = x;
  event.xbutton.y = y;
  event.xbutton.button = button;
  event.xbutton.same_screen = True;
  event.xbutton.time = CurrentTime;
  return SendInputEvent(native, event, press ? ButtonPressMask : ButtonReleaseMask);
}

bool SendKey(unsigned long native, const char* keysymName, bool press) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysymName));
  XCloseDisplay(display);
  if (code == 0)
    return false;
  XEvent event{};
  event.xkey.type = press ? KeyPress : KeyRelease;
  event.xkey.keycode = code;
  event.xkey.same_screen = True;
  event.xkey.time = CurrentTime;
  return SendInputEvent(native, event, press ? KeyPressMask : KeyReleaseMask);
}
