#include "platform/module_folder.h"

#include <string>

#include <boost/filesystem/path.hpp>

#include "platform/built_in_settings.h"
#include "platform/settings.h"
#if defined(_WIN32)
#include "platform/utf16_win.h"
#endif

namespace platform {

boost::filesystem::path ReadModuleFolder() {
  const std::string value = Setting(kModuleFolderSetting, kBuiltInModuleFolder);
#if defined(_WIN32)
  // The setting is UTF-8; the path is made from its UTF-16 form, whatever the narrow text of
  // paths is in this process.
  const boost::filesystem::path folder(Utf16Of(value));
#else
  const boost::filesystem::path folder(value);
#endif
  return folder.is_absolute() ? folder : boost::filesystem::path();
}

}  // namespace platform
