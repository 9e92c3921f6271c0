#ifndef PLATFORM_DYNAMIC_MODULE_H_
#define PLATFORM_DYNAMIC_MODULE_H_

#include <boost/filesystem/path.hpp>

namespace platform {

// A loaded module: what dlopen gives, an HMODULE on Windows.
using ModuleHandle = void*;

// File name extension of a loadable module, with its dot.
#if defined(_WIN32)
inline constexpr const char kModuleExtension[] = ".dll";
#else
inline constexpr const char kModuleExtension[] = ".so";
#endif

// Loads a module by bare file name (the loader's standard search: on Linux it never includes the
// current folder, on Windows it does, after the program's folder and the system's) or by path, in
// the system's own characters (UTF-16 on Windows). Returns null when the file is missing or cannot
// be loaded; never throws.
ModuleHandle LoadModule(const boost::filesystem::path& name_or_path);

// The address of an export, or null when the module lacks it.
void* ModuleSymbol(ModuleHandle module, const char* name);

void UnloadModule(ModuleHandle module);

}  // namespace platform

#endif  // PLATFORM_DYNAMIC_MODULE_H_
