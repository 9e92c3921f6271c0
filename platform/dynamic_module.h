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

// Loads the module at `path`, an absolute path in the system's own characters (UTF-16 on Windows).
// Nothing is searched for: a bare name or a relative path is refused, since the system's search
// (the program's folder and the current folder on Windows, LD_LIBRARY_PATH and the cache on
// Linux) would take a file from wherever someone could put one. On Windows the modules that one
// needs are looked for in its own folder and the system's. Returns null when the path is not
// absolute or the file is missing or cannot be loaded; never throws.
ModuleHandle LoadModule(const boost::filesystem::path& path);

// The address of an export, or null when the module lacks it.
void* ModuleSymbol(ModuleHandle module, const char* name);

void UnloadModule(ModuleHandle module);

// Windows: takes the program's folder, the current folder and PATH out of the system's search for
// modules loaded by name for the rest of the process (libraries that load system modules by bare
// name, such as the window library, find them in the system folder only); where the system lacks
// the call (Windows 7 without its update KB2533623 of 2011) only the current folder is taken out.
// Linux: nothing (its search never includes those folders). Main thread, first thing in the
// program, before any other thread starts.
void RestrictModuleSearch();

}  // namespace platform

#endif  // PLATFORM_DYNAMIC_MODULE_H_
