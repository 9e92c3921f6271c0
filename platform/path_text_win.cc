#include "platform/path_text.h"

#include <windows.h>

#include <cwchar>
#include <locale>

#include "platform/utf16_win.h"

namespace platform {

namespace {

// Converts between UTF-8 and UTF-16 with the system's own functions. Boost's utf8_codecvt_facet
// would not do: it takes each wchar_t for a whole code point (UCS-2), so a name with a character
// beyond U+FFFF (an emoji, rarer CJK) would come out wrong in both directions. Boost hands a
// facet each text whole, with room for the longest result, so nothing is kept between calls.
class Utf8Utf16Codecvt : public std::codecvt<wchar_t, char, std::mbstate_t> {
 public:
  Utf8Utf16Codecvt() : std::codecvt<wchar_t, char, std::mbstate_t>(size_t{0}) {}

 protected:
  result do_out(std::mbstate_t&,
                const wchar_t* from,
                const wchar_t* from_end,
                const wchar_t*& from_next,
                char* to,
                char* to_end,
                char*& to_next) const override {
    from_next = from;
    to_next = to;
    std::string text;
    if (!Utf16ToUtf8(std::wstring_view(from, static_cast<size_t>(from_end - from)), &text))
      return error;
    if (text.size() > static_cast<size_t>(to_end - to))
      return partial;
    text.copy(to, text.size());
    from_next = from_end;
    to_next = to + text.size();
    return ok;
  }

  result do_in(std::mbstate_t&,
               const char* from,
               const char* from_end,
               const char*& from_next,
               wchar_t* to,
               wchar_t* to_end,
               wchar_t*& to_next) const override {
    from_next = from;
    to_next = to;
    std::wstring text;
    if (!Utf8ToUtf16(std::string_view(from, static_cast<size_t>(from_end - from)), &text))
      return error;
    if (text.size() > static_cast<size_t>(to_end - to))
      return partial;
    text.copy(to, text.size());
    from_next = from_end;
    to_next = to + text.size();
    return ok;
  }

  result do_unshift(std::mbstate_t&, char* to, char*, char*& to_next) const override {
    to_next = to;
    return noconv;
  }

  int do_encoding() const noexcept override { return 0; }
  bool do_always_noconv() const noexcept override { return false; }

  // A UTF-16 unit needs at most 3 bytes of UTF-8 (a surrogate pair: 4 bytes for 2 units).
  int do_max_length() const noexcept override { return 3; }
};

}  // namespace

void UseUtf8PathText() {
  boost::filesystem::path::imbue(std::locale(std::locale::classic(), new Utf8Utf16Codecvt));
}

bool PathToUtf8(const boost::filesystem::path& path, std::string* text) {
  return Utf16ToUtf8(path.native(), text);
}

std::string PathText(const boost::filesystem::path& path) {
  std::string text;
  return PathToUtf8(path, &text) ? text : "bad unicode";
}

}  // namespace platform
