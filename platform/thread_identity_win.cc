#include "platform/thread_identity.h"

#include <windows.h>

#include "platform/utf16_win.h"

namespace platform {

namespace {

using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// Looked up at run time: older systems (and Wine before 5.x) lack these exports, and linking them
// would keep the program from starting there.
template <typename Function>
Function KernelExport(const char* name) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name)))
                : nullptr;
}

}  // namespace

uint32_t CurrentThreadId() {
  return GetCurrentThreadId();
}

void SetCurrentThreadName(const std::string& name) {
  static const auto set = KernelExport<SetThreadDescriptionFunction>("SetThreadDescription");
  if (set)
    set(GetCurrentThread(), Utf16Of(name).c_str());
}

std::string CurrentThreadName() {
  static const auto get = KernelExport<GetThreadDescriptionFunction>("GetThreadDescription");
  wchar_t* description = nullptr;
  if (!get || FAILED(get(GetCurrentThread(), &description)) || !description)
    return {};
  std::string name = Utf8Of(description);
  LocalFree(description);
  return name;
}

}  // namespace platform
