#include "window/glfw_handler_win32.h"

#include <windows.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

#include "diagnostics/log_record.h"

namespace {

constexpr wchar_t kProperty[] = L"CORVANTA";

}  // namespace

// The window procedure installed over the window library's, on the thread that made the window.
class glfwHandlerWin32Procedure {
 public:
  static LRESULT CALLBACK run(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* handler = static_cast<glfwHandlerWin32*>(GetPropW(hwnd, kProperty));
    if (!handler || !handler->previousProcedure_) {
      // Between the procedure going in and the property following it, or after a removal that
      // could not put the previous procedure back: the window class's own procedure is the window
      // library's.
      const auto own = reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC));
      return own ? CallWindowProcW(own, hwnd, message, wParam, lParam)
                 : DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (handler->onNativeMessage(hwnd, message, wParam, lParam) == 0)
      return 0;
    return CallWindowProcW(reinterpret_cast<WNDPROC>(handler->previousProcedure_), hwnd, message,
                           wParam, lParam);
  }
};

void glfwHandlerWin32::installPlatformHandler(GLFWwindow* window) {
  const HWND hwnd = window ? glfwGetWin32Window(window) : nullptr;
  if (!hwnd) {
    LOG_ERROR("glfwHandlerWin32::installPlatformHandler") << "Error: " << -1;
    return;
  }
  // The pointer-sized forms: GetWindowLongW/SetWindowLongW with GWL_WNDPROC would keep only the low
  // half of a 64-bit procedure address.
  previousProcedure_ = reinterpret_cast<void*>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
  const auto error = static_cast<int32_t>(GetLastError());
  if (error < 0)
    LOG_ERROR("glfwHandlerWin32::installPlatformHandler") << "Error: " << error;
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(&glfwHandlerWin32Procedure::run));
  SetPropW(hwnd, kProperty, static_cast<HANDLE>(this));
}

void glfwHandlerWin32::removePlatformHandler(GLFWwindow* window) {
  const HWND hwnd = window ? glfwGetWin32Window(window) : nullptr;
  if (!hwnd || !previousProcedure_)
    return;
  RemovePropW(hwnd, kProperty);
  // Only a procedure that is still ours goes back: one installed over it later would otherwise be
  // cut out. Ours then finds no property and passes every message to the window library.
  if (GetWindowLongPtrW(hwnd, GWLP_WNDPROC) ==
      reinterpret_cast<LONG_PTR>(&glfwHandlerWin32Procedure::run)) {
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProcedure_));
  }
  previousProcedure_ = nullptr;
}

glfwHandlerWin32* glfwHandlerWin32::fromNativeWindow(GLFWwindow* window) {
  const HWND hwnd = window ? glfwGetWin32Window(window) : nullptr;
  return hwnd ? static_cast<glfwHandlerWin32*>(GetPropW(hwnd, kProperty)) : nullptr;
}
