#include "diagnostics/base_loader.h"

#include "platform/executable_path.h"
#include "platform/module_folder.h"

namespace {
// The program folder's subfolder that holds the player and the optional modules.
constexpr char kLibFolderName[] = "lib";
#if !defined(_WIN32)
// The Debian package's folder of the modules beside the program (packaging/CMakeLists.txt): its
// program folder holds no "lib", which would make it a portable install.
constexpr char kPackageModuleFolderName[] = "modules";
#endif
}  // namespace

void BaseLoader::load() {
  if (tryLoad())
    resolveFunctions();
}

bool BaseLoader::tryLoad() {
  const std::string file_name = moduleName() + platform::kModuleExtension;
  for (const boost::filesystem::path& folder : moduleFolders()) {
    module_ = platform::LoadModule(folder / file_name);
    if (module_)
      break;
  }
  return module_ != nullptr;
}

std::vector<boost::filesystem::path> BaseLoader::moduleFolders() const {
  if (boost::filesystem::path chosen = platform::ReadModuleFolder(); !chosen.empty())
    return {chosen};
  // Without a program folder the paths below would be relative, and a module that someone placed
  // in the current folder would be loaded: then nothing is.
  const boost::filesystem::path folder = programFolder();
  if (!folder.is_absolute())
    return {};
#if defined(_WIN32)
  return {folder / kLibFolderName};
#else
  return {folder / kLibFolderName, folder / kPackageModuleFolderName};
#endif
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
