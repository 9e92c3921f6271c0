#ifndef PLATFORM_DYNAMIC_MODULE_H_
#define PLATFORM_DYNAMIC_MODULE_H_

#include <string>

namespace platform {

using ModuleHandle = void*;

// File name extension of a loadable module, with its dot.
inline constexpr const char kModuleExtension[] = ".so";

// Loads a module by bare file name (the loader's standard search, which never includes the current
// folder) or by path. Returns null when the file is missing or cannot be loaded; never throws.
ModuleHandle LoadModule(const std::string& name_or_path);

// The address of an export, or null when the module lacks it.
void* ModuleSymbol(ModuleHandle module, const char* name);

void UnloadModule(ModuleHandle module);

}  // namespace platform

#endif  // PLATFORM_DYNAMIC_MODULE_H_
