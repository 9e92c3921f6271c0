// The Windows side of the test windows' helpers: threads listed by the tool help snapshot, events
// posted to the window's message queue as the system would deliver them.
#include "tests/window/test_window.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstring>
#include <string>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3native.h>

namespace {

using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// Looked up at run time, as the thread naming does: older systems lack it.
GetThreadDescriptionFunction GetThreadDescriptionExport() {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel ? reinterpret_cast<GetThreadDescriptionFunction>(
                      reinterpret_cast<void*>(GetProcAddress(kernel, "GetThreadDescription")))
                : nullptr;
}

HWND Handle(NativeWindow native) {
  return reinterpret_cast<HWND>(native);
}

struct Key {
  const char* name;
  WPARAM virtualKey;
  UINT scanCode;
};

// The keys the tests press, with the scan codes the window library maps them by.
constexpr Key kKeys[] = {
    {"a", 'A', 0x1E},          {"Escape", VK_ESCAPE, 0x01}, {"Tab", VK_TAB, 0x0F},
    {"space", VK_SPACE, 0x39}, {"Return", VK_RETURN, 0x1C},
};

}  // namespace

bool RenderThreadExists() {
  static const GetThreadDescriptionFunction describe = GetThreadDescriptionExport();
  if (!describe)
    return false;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    return false;
  bool found = false;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more && !found;
       more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId())
      continue;
    const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
    if (!thread)
      continue;
    wchar_t* description = nullptr;
    if (SUCCEEDED(describe(thread, &description)) && description) {
      found = std::wstring(description) == L"CV Render";
      LocalFree(description);
    }
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return found;
}

NativeWindow NativeWindowId(GLFWwindow* window) {
  return reinterpret_cast<NativeWindow>(glfwGetWin32Window(window));
}

bool SendCloseRequest(NativeWindow native) {
  return PostMessageW(Handle(native), WM_CLOSE, 0, 0) != 0;
}

bool SendKey(NativeWindow native, const char* keysymName, bool press) {
  for (const Key& key : kKeys) {
    if (std::strcmp(key.name, keysymName) != 0)
      continue;
    // One repeat, the scan code, and for a release the previous-state and transition bits.
    LPARAM bits = 1 | static_cast<LPARAM>(key.scanCode) << 16;
    if (!press)
      bits |= static_cast<LPARAM>(1) << 30 | static_cast<LPARAM>(1) << 31;
    return PostMessageW(Handle(native), press ? WM_KEYDOWN : WM_KEYUP, key.virtualKey, bits) != 0;
  }
  return false;
}

bool SendKeyPress(NativeWindow native, const char* keysymName) {
  return SendKey(native, keysymName, true);
}

bool SendPointerMove(NativeWindow native, int x, int y) {
  return PostMessageW(Handle(native), WM_MOUSEMOVE, 0, MAKELPARAM(x, y)) != 0;
}

bool SendPointerButton(NativeWindow native, int x, int y, unsigned button, bool press) {
  UINT message = 0;
  WPARAM held = 0;
  switch (button) {
    case 1:
      message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      held = press ? MK_LBUTTON : 0;
      break;
    case 2:
      message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      held = press ? MK_MBUTTON : 0;
      break;
    case 3:
      message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      held = press ? MK_RBUTTON : 0;
      break;
    default:
      return false;
  }
  return PostMessageW(Handle(native), message, held, MAKELPARAM(x, y)) != 0;
}
