/*
 * Walks a name component by component between "/" characters, once to refuse any ".." and once to
 * rebuild the name in a single spelling.
 */
#include "net/relative_file_name.h"

#include <string_view>

bool IsUsableRelativeFilename(const std::string& filename) {
  if (filename.empty() || filename[0] == '/')
    return false;
  size_t start = 0;
  while (start <= filename.size()) {
    size_t end = filename.find('/', start);
    if (end == std::string::npos)
      end = filename.size();
    // Compares the whole component, so "a/../b" is refused while "..a" passes.
    if (filename.compare(start, end - start, "..") == 0)
      return false;
    start = end + 1;
  }
  return true;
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
