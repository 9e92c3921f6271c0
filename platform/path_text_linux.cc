/*
 * Path text is already narrow here, so its bytes pass through unchanged and unchecked.
 */
#include "platform/path_text.h"

namespace platform {

void UseUtf8PathText() {}

bool PathToUtf8(const boost::filesystem::path& path, std::string* text) {
  *text = path.native();
  return true;
}

}  // namespace platform
