#include "net/relative_file_name.h"

#include <string_view>

bool IsUsableRelativeFilename(const std::string& filename) {
  if (filename.empty() || filename[0] == '/')
    return false;
  size_t start = 0;
  std::string_view component;
  while (start <= filename.size()) {
    size_t end = filename.find('/', start);
    if (end == std::string::npos)
      end = filename.size();
    component = std::string_view(filename.data() + start, end - start);
    // The launcher's own names are never a listed file's, nor a folder's on the way to one.
    if (component == ".." || component.starts_with(kDownloadNameMark))
      return false;
    start = end + 1;
  }
  // "a/" and "a/." name a folder, "." the folder the name is joined to: no file.
  return !component.empty() && component != ".";
}

std::string FileKey(const std::string& filename) {
  std::string key;
  size_t start = 0;
  while (start <= filename.size()) {
    size_t end = filename.find('/', start);
    if (end == std::string::npos)
      end = filename.size();
    const std::string_view component(filename.data() + start, end - start);
    // "./a//b/" gives "a/b".
    if (!component.empty() && component != ".") {
      if (!key.empty())
        key += '/';
      key += component;
    }
    start = end + 1;
  }
  return key;
}
