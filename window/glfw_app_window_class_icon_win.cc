// The class icon of a window from the program's icon resource.
#include <windows.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

#include "window/glfw_app_window.h"

namespace {

// The icon sizes the system asks a class for: the large one (title bar at high DPI, task switcher)
// and the small one (title bar, task bar).
struct ClassIconSlot {
  int index;
  int width;
  int height;
};

}  // namespace

bool GLFWAppWindow::setClassIcon(int resourceId) {
  const HWND hwnd = window_ ? glfwGetWin32Window(window_) : nullptr;
  if (!hwnd)
    return false;
  const HINSTANCE program = GetModuleHandleW(nullptr);
  const ClassIconSlot slots[2] = {
      {GCLP_HICON, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)},
      {GCLP_HICONSM, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)},
  };
  // Not shared (no LR_SHARED): each size is an icon of its own, freed by the teardown.
  HICON icons[2] = {};
  for (int i = 0; i < 2; ++i) {
    icons[i] = static_cast<HICON>(LoadImageW(program, MAKEINTRESOURCEW(resourceId), IMAGE_ICON,
                                             slots[i].width, slots[i].height, LR_DEFAULTCOLOR));
  }
  if (!icons[0] || !icons[1]) {
    for (HICON icon : icons) {
      if (icon)
        DestroyIcon(icon);
    }
    return false;
  }
  restoreClassIcon(window_);
  for (int i = 0; i < 2; ++i) {
    previousClassIcons_[i] = static_cast<intptr_t>(
        SetClassLongPtrW(hwnd, slots[i].index, reinterpret_cast<LONG_PTR>(icons[i])));
    classIcons_[i] = icons[i];
  }
  return true;
}

void GLFWAppWindow::restoreClassIcon(GLFWwindow* window) {
  const HWND hwnd = window ? glfwGetWin32Window(window) : nullptr;
  // Without a window of the class the class cannot be changed back, and an icon it still names
  // must not be freed.
  if (!hwnd || (!classIcons_[0] && !classIcons_[1]))
    return;
  const int indexes[2] = {GCLP_HICON, GCLP_HICONSM};
  for (int i = 0; i < 2; ++i) {
    // The class outlives the window: its next window would otherwise show a freed icon.
    SetClassLongPtrW(hwnd, indexes[i], static_cast<LONG_PTR>(previousClassIcons_[i]));
    if (classIcons_[i])
      DestroyIcon(static_cast<HICON>(classIcons_[i]));
    classIcons_[i] = nullptr;
    previousClassIcons_[i] = 0;
  }
}
