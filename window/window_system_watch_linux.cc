#include "window/window_system_watch.h"

#include <dlfcn.h>

#include <atomic>
#include <map>
#include <mutex>

#include "diagnostics/log_record.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
// XESetWireToEvent, Xlib's documented hook for the conversion of events as they arrive. Last: it
// defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

// A window destroyed under the render thread fails requests until the teardown has joined it:
// enough records to tell what happened, not one per failed request.
constexpr int kLoggedErrors = 8;

std::atomic<int> logged_errors{0};

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// A leaf lock (docs/threads.md): taken by the event conversion under Xlib's display lock, and
// never held while Xlib is called.
std::mutex watch_mutex;
// Watched windows, and whether another program destroyed each.
std::map<Window, bool> watched;
Display* hooked_display = nullptr;
std::atomic<WireToEvent> converter{nullptr};

// Called by Xlib on whichever thread read the error from the connection, with the display
// unlocked; it may not send requests.
int LogWindowSystemError(Display* display, XErrorEvent* event) {
  if (logged_errors.fetch_add(1) >= kLoggedErrors)
    return 0;
  char text[128] = {};
  XGetErrorText(display, event->error_code, text, sizeof(text));
  LOG_WARNING("LogWindowSystemError")
      << "X error " << static_cast<int>(event->error_code) << " (" << text << ") of request "
      << static_cast<int>(event->request_code) << "." << static_cast<int>(event->minor_code)
      << " on 0x" << std::hex << event->resourceid;
  return 0;
}

// Xlib's conversion of every DestroyNotify that arrives, with the display locked.
Bool NoteDestroyNotify(Display* display, XEvent* event, xEvent* wire) {
  const Bool converted = converter.load()(display, event, wire);
  if (converted && event->type == DestroyNotify) {
    std::lock_guard<std::mutex> lock(watch_mutex);
    const auto found = watched.find(event->xdestroywindow.window);
    if (found != watched.end())
      found->second = true;
  }
  return converted;
}

}  // namespace

// Mesa's software renderer as Debian 12 has it (22.3, GLX through drisw) asks for its window's
// size with XGetGeometry before drawing a frame and before taking the context, and uses the sizes
// even when the request failed, which leaves them as they were: uninitialised. A window destroyed
// by another program in the moment between the render thread's look (WindowDestroyed) and its
// next frame then corrupts the heap. This definition takes the place of Xlib's in the whole
// process (window/CMakeLists.txt exports it from the executable): it clears the outputs first, so
// that a failed request reports a window of 0 x 0, and otherwise does what Xlib's does. Later
// Mesa releases clear the sizes themselves.
extern "C" Status XGetGeometry(Display* display,
                               Drawable drawable,
                               Window* root,
                               int* x,
                               int* y,
                               unsigned* width,
                               unsigned* height,
                               unsigned* border,
                               unsigned* depth) {
  using Query = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*,
                           unsigned*);
  static const Query xlib = reinterpret_cast<Query>(dlsym(RTLD_NEXT, "XGetGeometry"));
  *root = None;
  *x = *y = 0;
  *width = *height = *border = *depth = 0;
  return xlib ? xlib(display, drawable, root, x, y, width, height, border, depth) : 0;
}

void InstallWindowSystemErrorHandler() {
  XSetErrorHandler(&LogWindowSystemError);
}

void WatchWindow(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  const Window native = window ? glfwGetX11Window(window) : None;
  if (!display || native == None)
    return;
  if (hooked_display != display) {
    // Locked, so that no event is converted between the hook going in and the previous
    // converter being known.
    XLockDisplay(display);
    converter.store(XESetWireToEvent(display, DestroyNotify, &NoteDestroyNotify));
    XUnlockDisplay(display);
    hooked_display = display;
  }
  std::lock_guard<std::mutex> lock(watch_mutex);
  watched[native] = false;
}

void UnwatchWindow(GLFWwindow* window) {
  const Window native = window ? glfwGetX11Window(window) : None;
  std::lock_guard<std::mutex> lock(watch_mutex);
  watched.erase(native);
}

bool WindowDestroyed(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  const Window native = window ? glfwGetX11Window(window) : None;
  if (!display || native == None)
    return false;
  XEventsQueued(display, QueuedAfterReading);
  std::lock_guard<std::mutex> lock(watch_mutex);
  const auto found = watched.find(native);
  return found != watched.end() && found->second;
}
