#include "diagnostics/base_loader.h"

#include "platform/executable_path.h"

namespace {
// The program folder's subfolder that holds the player and the optional modules.
constexpr char kLibFolderName[] = "lib";
}  // namespace

void BaseLoader::load() {
  if (tryLoad())
    resolveFunctions();
}

bool BaseLoader::tryLoad() {
  const std::string file_name = moduleName() + platform::kModuleExtension;
  module_ = platform::LoadModule(file_name);
  // Without a program folder the path below would be relative, and a module that someone placed in
  // the current folder would be loaded: then only the loader's own search counts.
  const boost::filesystem::path folder = programFolder();
  if (!module_ && folder.is_absolute())
    module_ = platform::LoadModule(folder / kLibFolderName / file_name);
  return module_ != nullptr;
}

boost::filesystem::path BaseLoader::programFolder() const {
  return platform::ExecutablePath().parent_path();
}

void BaseLoader::unload() {
  if (module_) {
    platform::UnloadModule(module_);
    module_ = nullptr;
  }
  clearFunctions();
}
