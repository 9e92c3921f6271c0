/*
 * Keeps the handler's address in an X11 window property and reads it back from there.
 * installPlatformHandler writes two 32-bit items and fromNativeWindow accepts only that shape, so
 * the two must change together. The property holds a bare address and does not keep the handler
 * alive.
 */
#include "window/glfw_handler_win32.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>

#include "diagnostics/log_record.h"

void glfwHandlerWin32::installPlatformHandler(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  const Window native = glfwGetX11Window(window);
  const Atom property = display ? XInternAtom(display, kPropertyName, False) : None;
  if (!display || !native || property == None) {
    LOG_ERROR("glfwHandlerWin32::installPlatformHandler") << "Error: " << -1;
    return;
  }
  // Format-32 items travel as 32 bits each, so the address goes as two halves, low first.
  const auto address = reinterpret_cast<uintptr_t>(static_cast<glfwHandlerWin32*>(this));
  // Xlib takes format-32 data as an array of long, even where long has 64 bits. Address
  // 0x7f1234567890 gives 0x34567890, then 0x7f12.
  const long halves[2] = {static_cast<long>(address & 0xffffffffu),
                          static_cast<long>((static_cast<uint64_t>(address) >> 32) & 0xffffffffu)};
  XChangeProperty(display, native, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(halves), 2);
  XFlush(display);
}

void glfwHandlerWin32::removePlatformHandler(GLFWwindow* /*window*/) {
  // Nothing calls through the property, and it goes with the window.
}

glfwHandlerWin32* glfwHandlerWin32::fromNativeWindow(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  if (!display || !window)
    return nullptr;
  // True looks the atom up without creating it; None means that no window can have the property
  // yet.
  const Atom property = XInternAtom(display, kPropertyName, True);
  if (property == None)
    return nullptr;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, glfwGetX11Window(window), property, 0, 2, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) != Success) {
    return nullptr;
  }
  glfwHandlerWin32* handler = nullptr;
  // A missing property also returns Success, with type None, so the shape is checked before the
  // halves are read.
  if (data && type == XA_CARDINAL && format == 32 && count == 2) {
    const auto* halves = reinterpret_cast<const long*>(data);
    // The masks drop the sign extension that a half with bit 31 set can carry in a 64-bit long.
    const uint64_t address = (static_cast<uint64_t>(halves[1]) & 0xffffffffu) << 32 |
                             (static_cast<uint64_t>(halves[0]) & 0xffffffffu);
    handler = reinterpret_cast<glfwHandlerWin32*>(static_cast<uintptr_t>(address));
  }
  if (data)
    XFree(data);
  return handler;
}
