#include "platform/path_text.h"

namespace platform {

void UseUtf8PathText() {}

bool PathToUtf8(const boost::filesystem::path& path, std::string* text) {
  *text = path.native();
  return true;
}

std::string PathText(const boost::filesystem::path& path) {
  return path.native();
}

}  // namespace platform
