#include "platform/dynamic_module.h"

#include <dlfcn.h>

namespace platform {

ModuleHandle LoadModule(const boost::filesystem::path& path) {
  // dlopen searches for a name without a slash; a relative path would be the current folder's.
  if (!path.is_absolute())
    return nullptr;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
  return module ? dlsym(module, name) : nullptr;
}

void UnloadModule(ModuleHandle module) {
  if (module)
    dlclose(module);
}

void RestrictModuleSearch() {}

}  // namespace platform
