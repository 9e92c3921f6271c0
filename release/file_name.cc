/*
 * Checks a file name part by part, between slashes, without touching the disk.
 */
#include "release/file_name.h"

bool IsPlainRelativeName(std::string_view name) {
  if (name.empty() || name.front() == '/')
    return false;
  if (name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos)
    return false;
  size_t start = 0;
  while (true) {
    const size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..")
      return false;
    if (slash == std::string_view::npos)
      return true;
    // After a trailing slash, as in "lib/", the next part is empty and refused.
    start = slash + 1;
  }
}
