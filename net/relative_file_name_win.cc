#include "net/relative_file_name.h"

#include <windows.h>

#include <array>
#include <string_view>
#include <vector>

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// The components between separators, empty ones included.
std::vector<std::string_view> Components(std::string_view name) {
  std::vector<std::string_view> components;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      components.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return components;
}

bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size())
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i])
      return false;
  }
  return true;
}

// Whether `text` begins with `prefix`, ASCII letters compared without case.
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  const auto upper = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  if (text.size() < prefix.size())
    return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (upper(text[i]) != upper(prefix[i]))
      return false;
  }
  return true;
}

// Whether Windows opens the device, not a file, under this component: its part before the first
// dot, without the spaces at its end, is a device name ("con", "Nul.txt", "COM1.tar.gz").
bool IsReservedDeviceName(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ')
    base.remove_suffix(1);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (EqualsIgnoringAsciiCase(base, device))
      return true;
  }
  if (base.size() < 4)
    return false;
  const std::string_view prefix = base.substr(0, 3);
  if (!EqualsIgnoringAsciiCase(prefix, "COM") && !EqualsIgnoringAsciiCase(prefix, "LPT"))
    return false;
  const std::string_view digit = base.substr(3);
  if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9')
    return true;
  // Superscript one, two and three in UTF-8: Windows takes them for digits here.
  static constexpr std::array<std::string_view, 3> kSuperscripts = {"\xC2\xB9", "\xC2\xB2",
                                                                    "\xC2\xB3"};
  for (std::string_view superscript : kSuperscripts) {
    if (digit == superscript)
      return true;
  }
  return false;
}

bool IsUtf8(const std::string& text) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                             static_cast<int>(text.size()), nullptr, 0) > 0;
}

// Upper case as the file system compares names: by character, whatever the user's language.
std::string UpperCase(const std::string& text) {
  const int size = static_cast<int>(text.size());
  const int wide_length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (wide_length <= 0)
    return text;
  std::wstring wide(static_cast<size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wide_length);
  std::wstring upper(wide.size(), L'\0');
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), wide_length, upper.data(),
                    wide_length, nullptr, nullptr, 0) != wide_length)
    return text;
  const int length = WideCharToMultiByte(CP_UTF8, 0, upper.data(), wide_length, nullptr, 0,
                                         nullptr, nullptr);
  std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, upper.data(), wide_length, out.data(), length, nullptr, nullptr);
  return out;
}

}  // namespace

bool IsUsableRelativeFilename(const std::string& filename) {
  // A name that is not UTF-8 cannot become a path at all.
  if (filename.empty() || !IsUtf8(filename))
    return false;
  // "\x", "/x", "\\server\share", "\\?\C:\x", "\\.\device": rooted, whatever follows.
  if (IsSeparator(filename[0]))
    return false;
  for (char c : filename) {
    // ':' makes "C:\x" and "C:x" (a drive) and "name:stream" (an alternate data stream).
    if (static_cast<unsigned char>(c) < 0x20 || c == ':')
      return false;
  }
  const std::vector<std::string_view> components = Components(filename);
  // "a/", "a\" and "a\." name a folder, "." the folder the name is joined to: no file.
  if (components.back().empty() || components.back() == ".")
    return false;
  for (std::string_view component : components) {
    // "a//b" and "a/./b" are "a/b".
    if (component.empty() || component == ".")
      continue;
    // The launcher's own names are never a listed file's, nor a folder's on the way to one; the
    // file system takes them in any case.
    if (StartsWithIgnoringAsciiCase(component, kDownloadNameMark))
      return false;
    // Windows drops a trailing dot or space when it opens a name, so "a." would be "a": ".." and
    // "..." fall here too.
    if (component.back() == '.' || component.back() == ' ')
      return false;
    if (IsReservedDeviceName(component))
      return false;
  }
  return true;
}

std::string FileKey(const std::string& filename) {
  std::string key;
  for (std::string_view component : Components(filename)) {
    if (component.empty() || component == ".")
      continue;
    if (!key.empty())
      key += '/';
    key += component;
  }
  return UpperCase(key);
}
