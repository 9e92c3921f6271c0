/*
 * Decodes UTF-8 with Boost.Locale, one code point at a time.
 */
#include "graphics/utf8_to_codepoints.h"

#include <boost/locale/utf.hpp>

std::u32string Utf8ToCodepoints(std::string_view text) {
  using Traits = boost::locale::utf::utf_traits<char>;
  constexpr char32_t kReplacement = 0xFFFD;
  std::u32string codepoints;
  codepoints.reserve(text.size());
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* start = p;
    const boost::locale::utf::code_point c = Traits::decode(p, end);
    if (c == boost::locale::utf::illegal || c == boost::locale::utf::incomplete) {
      codepoints.push_back(kReplacement);
      // decode may have consumed several bytes before failing, so decoding resumes one byte after
      // the start: E2 82 41 gives U+FFFD, U+FFFD, 'A'.
      p = start + 1;
      continue;
    }
    codepoints.push_back(static_cast<char32_t>(c));
  }
  return codepoints;
}
