#include "release/store_layout.h"

#include <cassert>

namespace {

bool IsLowerHex(std::string_view text, size_t length) {
  if (text.size() != length)
    return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  }
  return true;
}

}  // namespace

bool IsSha256Hex(std::string_view text) {
  return IsLowerHex(text, 64);
}

bool IsMd5Hex(std::string_view text) {
  return IsLowerHex(text, 32);
}

std::string StoreObjectPath(std::string_view sha256) {
  assert(IsSha256Hex(sha256));
  std::string path = "objects/";
  path.append(sha256.substr(0, 2));
  path += '/';
  path.append(sha256);
  return path;
}

std::string StoreObjectUrl(std::string_view files_url, std::string_view sha256) {
  std::string url(files_url);
  url += '/';
  url += kStoreFolderName;
  url += '/';
  url += StoreObjectPath(sha256);
  return url;
}
