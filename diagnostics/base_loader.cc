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
  if (!module_) {
    const auto path = platform::ExecutablePath().parent_path() / kLibFolderName / file_name;
    module_ = platform::LoadModule(path.string());
  }
  return module_ != nullptr;
}

void BaseLoader::unload() {
  if (module_) {
    platform::UnloadModule(module_);
    module_ = nullptr;
  }
  clearFunctions();
}
