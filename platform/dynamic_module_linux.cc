#include "platform/dynamic_module.h"

#include <dlfcn.h>

namespace platform {

ModuleHandle LoadModule(const boost::filesystem::path& name_or_path) {
  return dlopen(name_or_path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
  return module ? dlsym(module, name) : nullptr;
}

void UnloadModule(ModuleHandle module) {
  if (module)
    dlclose(module);
}

}  // namespace platform
