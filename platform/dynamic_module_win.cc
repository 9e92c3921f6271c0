#include "platform/dynamic_module.h"

#include <windows.h>

namespace platform {

ModuleHandle LoadModule(const boost::filesystem::path& path) {
  if (!path.is_absolute())
    return nullptr;
  // Backslashes only: the loader takes no other separator in the path of a module to load.
  const boost::filesystem::path full = boost::filesystem::path(path).make_preferred();
  // The module's own dependencies come from its folder and the system's, never from the
  // program's folder or PATH.
  HMODULE module = LoadLibraryExW(full.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  // A system without the search flags (Windows 7 without KB2533623) refuses them as a parameter;
  // the altered search order then starts the dependencies' search in the module's folder.
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
    module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return module;
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
  if (!module)
    return nullptr;
  // Through void*: an export's address is data or a function of any type.
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void UnloadModule(ModuleHandle module) {
  if (module)
    FreeLibrary(static_cast<HMODULE>(module));
}

void RestrictModuleSearch() {
  // The current folder leaves LoadLibrary's standard search.
  SetDllDirectoryW(L"");
  // The program links everything it needs statically: no module of its own lies beside it, so
  // its folder (a downloads folder, say, where anything can be) has no place in the search either.
  // Looked up at run time: a program that imported it would not start where it is missing.
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto set_default = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFunction>(
                                        reinterpret_cast<void*>(
                                            GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                  : nullptr;
  if (set_default)
    set_default(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace platform
