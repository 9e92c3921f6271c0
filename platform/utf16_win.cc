/*
 * Converts between UTF-8 and UTF-16 in two passes: the first call measures the result, the second
 * fills a string of that size. The strict functions pass a flag that makes the system reject
 * invalid input; the lenient ones pass 0 and share the same helpers.
 */
#include "platform/utf16_win.h"

#include <windows.h>

#include <climits>

namespace platform {

namespace {

// Lengths beyond what the system's int counts take are refused rather than cut.
bool FitsInt(size_t size) {
  return size <= static_cast<size_t>(INT_MAX);
}

bool ToUtf16(std::string_view text, DWORD flags, std::wstring* out) {
  out->clear();
  // Handled apart because the system call fails on a length of 0, which would make empty text look
  // like an error.
  if (text.empty())
    return true;
  if (!FitsInt(text.size()))
    return false;
  const int size = static_cast<int>(text.size());
  // The explicit size means no terminating null is expected or counted: the 3 bytes of "€" give a
  // length of 1.
  const int length = MultiByteToWideChar(CP_UTF8, flags, text.data(), size, nullptr, 0);
  if (length <= 0)
    return false;
  out->resize(static_cast<size_t>(length));
  if (MultiByteToWideChar(CP_UTF8, flags, text.data(), size, out->data(), length) != length) {
    out->clear();
    return false;
  }
  return true;
}

bool ToUtf8(std::wstring_view text, DWORD flags, std::string* out) {
  out->clear();
  if (text.empty())
    return true;
  if (!FitsInt(text.size()))
    return false;
  const int size = static_cast<int>(text.size());
  // Counts bytes this time: the single unit of "€" gives 3.
  const int length =
      WideCharToMultiByte(CP_UTF8, flags, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0)
    return false;
  out->resize(static_cast<size_t>(length));
  if (WideCharToMultiByte(CP_UTF8, flags, text.data(), size, out->data(), length, nullptr,
                          nullptr) != length) {
    out->clear();
    return false;
  }
  return true;
}

}  // namespace

bool Utf8ToUtf16(std::string_view text, std::wstring* out) {
  return ToUtf16(text, MB_ERR_INVALID_CHARS, out);
}

bool Utf16ToUtf8(std::wstring_view text, std::string* out) {
  return ToUtf8(text, WC_ERR_INVALID_CHARS, out);
}

std::wstring Utf16Of(std::string_view text) {
  std::wstring out;
  // The result can be ignored: on failure, such as text too long for an int, `out` is left empty.
  ToUtf16(text, 0, &out);
  return out;
}

std::string Utf8Of(std::wstring_view text) {
  std::string out;
  ToUtf8(text, 0, &out);
  return out;
}

}  // namespace platform
