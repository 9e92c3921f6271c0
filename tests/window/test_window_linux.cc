// The X11 side of the test windows' helpers: threads read from /proc, events sent over a
// connection of their own.
#include "tests/window/test_window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <filesystem>
#include <fstream>

// The kernel keeps one directory per thread under /proc/self/task, and its comm file holds the
// thread's name and a newline, which getline drops. A thread that ends before its file is opened
// leaves the name empty and so does not match.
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

NativeWindow NativeWindowId(GLFWwindow* window) {
  return glfwGetX11Window(window);
}

bool SendCloseRequest(NativeWindow native) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = native;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  // Format 32 makes the server read the data as the long items filled in below: the protocol atom,
  // then the time.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events that client selected.
  const Status sent = XSendEvent(display, native, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  // A nonzero status says that the request could be encoded, not that the window exists or has
  // handled it.
  return sent != 0;
}

bool SendKeyPress(NativeWindow native, const char* keysymName) {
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
  // An unknown name gives NoSymbol, which maps to keycode 0, as does a key missing from the
  // keyboard map; the result is then false.
  event.xkey.keycode = XKeysymToKeycode(display, XStringToKeysym(keysymName));
  const Status sent = XSendEvent(display, native, True, KeyPressMask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return sent != 0 && event.xkey.keycode != 0;
}

std::vector<unsigned long> NetWmIcon(NativeWindow native) {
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
  // The length counts 32-bit units, so up to 4 MiB are read in one call. A window without the
  // property still gives Success, but with format 0 and no data, hence the further checks.
  if (XGetWindowProperty(display, native, property, 0, 1 << 20, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands out format-32 items as longs, which may come sign-extended.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // With 64-bit longs, a pixel 0xff112233 may arrive as 0xffffffffff112233; the mask brings it
    // back to 0xff112233.
    for (unsigned long i = 0; i < count; ++i)
      items.push_back(values[i] & 0xffffffffu);
  }
  // Freed outside the branch above, since a property of another format also comes with a buffer.
  if (data)
    XFree(data);
  XCloseDisplay(display);
  return items;
}

namespace {

// Fills the fields every pointer or key event shares and sends it with `mask`.
bool SendInputEvent(NativeWindow native, XEvent& event, long mask) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  // The xany fields overlay the start of each event structure, so this fills the common part and
  // leaves the caller's type and coordinates as they are.
  event.xany.display = display;
  event.xany.window = native;
  const Status sent = XSendEvent(display, native, True, mask, &event);
  XFlush(display);
  XCloseDisplay(display);
  return sent != 0;
}

}  // namespace

bool SendPointerMove(NativeWindow native, int x, int y) {
  XEvent event{};
  event.xmotion.type = MotionNotify;
  event.xmotion.x = x;
  event.xmotion.y = y;
  event.xmotion.same_screen = True;
  event.xmotion.time = CurrentTime;
  return SendInputEvent(native, event, PointerMotionMask);
}

bool SendPointerButton(NativeWindow native, int x, int y, unsigned button, bool press) {
  XEvent event{};
  // The type here and the mask passed below must agree: the mask picks the clients that get the
  // event, the type tells them what it is.
  event.xbutton.type = press ? ButtonPress : ButtonRelease;
  event.xbutton.x = x;
  event.xbutton.y = y;
  event.xbutton.button = button;
  event.xbutton.same_screen = True;
  event.xbutton.time = CurrentTime;
  return SendInputEvent(native, event, press ? ButtonPressMask : ButtonReleaseMask);
}

bool SendKey(NativeWindow native, const char* keysymName, bool press) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  // The keycode comes from the server's keyboard map, so it stays valid on the second connection
  // that SendInputEvent opens.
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
