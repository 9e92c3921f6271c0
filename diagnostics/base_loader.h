#ifndef DIAGNOSTICS_BASE_LOADER_H_
#define DIAGNOSTICS_BASE_LOADER_H_

#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "platform/dynamic_module.h"

// Finds and loads an optional module by its full path in the folders the program put its modules
// in, never through the system's search (which takes the program's folder, a downloads folder say,
// or the current folder on Windows): the program folder's "lib" subfolder, and on Linux then its
// "modules" subfolder (the Debian package's), when the program folder is known; or only the folder
// that CORVANTA_MODULE_FOLDER names (platform/module_folder.h). A missing or unloadable module
// leaves the handle null and is not reported. Derived classes look up the exports; their
// destructors must call unload(), since the base destructor cannot reach clearFunctions().
class BaseLoader {
 public:
  BaseLoader() = default;
  virtual ~BaseLoader() = default;

  BaseLoader(const BaseLoader&) = delete;
  BaseLoader& operator=(const BaseLoader&) = delete;

  // tryLoad(), then resolveFunctions() when a module was loaded.
  void load();
  bool tryLoad();
  // Unloads the module if one is loaded, then always clearFunctions().
  void unload();

  bool isLoaded() const { return module_ != nullptr; }

 protected:
  virtual void resolveFunctions() = 0;
  virtual void clearFunctions() = 0;
  virtual std::string moduleName() const = 0;
  // The folder of the running executable; empty when the system cannot tell.
  virtual boost::filesystem::path programFolder() const;
  // The folders looked in, in order (see the class comment).
  std::vector<boost::filesystem::path> moduleFolders() const;

  void* symbol(const char* name) const { return platform::ModuleSymbol(module_, name); }

 private:
  platform::ModuleHandle module_ = nullptr;
};

#endif  // DIAGNOSTICS_BASE_LOADER_H_
