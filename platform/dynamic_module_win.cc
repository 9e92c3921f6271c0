#include "platform/dynamic_module.h"

#include <windows.h>

namespace platform {

ModuleHandle LoadModule(const boost::filesystem::path& name_or_path) {
  // A bare name goes through the system's standard search for modules.
  return LoadLibraryW(name_or_path.c_str());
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

}  // namespace platform
