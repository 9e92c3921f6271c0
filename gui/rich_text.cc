/*
 * Turns tagged UTF-8 text into styled words that a layout can place. setText decodes the text,
 * walks it once, handling tags, whitespace and words in turn, and stores the result only after the
 * whole walk has succeeded. Pieces hold a style key, which style resolves at each lookup, so
 * styles may be added or replaced after the text is cut.
 */
#include "gui/rich_text.h"

#include <boost/lexical_cast.hpp>
#include <boost/throw_exception.hpp>

#include "graphics/utf8_to_codepoints.h"

namespace {

// A tag's opening ends a word too, so "ab<1>cd" gives two pieces with no spaces between them.
bool EndsWord(char32_t c) {
  return c == 0 || c == U'\t' || c == U'\n' || c == U'\r' || c == U' ' || c == U'<';
}

int TagValue(const std::u32string& codepoints, size_t begin, size_t end) {
  std::string digits;
  for (size_t i = begin; i < end; ++i) {
    // Only ASCII can spell a number; anything else fails the conversion below.
    digits.push_back(codepoints[i] < 0x80 ? static_cast<char>(codepoints[i]) : '?');
  }
  return boost::lexical_cast<int>(digits);
}

}  // namespace

void RichText::setText(const std::string& utf8) {
  const std::u32string decoded = Utf8ToCodepoints(utf8);
  std::vector<TextPiece> cut;
  int current = 0;
  size_t i = 0;
  while (i < decoded.size()) {
    const char32_t c = decoded[i];
    if (c == U'<') {
      const size_t close = decoded.find(U'>', i + 1);
      if (close == std::u32string::npos)
        boost::throw_exception(boost::bad_lexical_cast());
      const int value = TagValue(decoded, i + 1, close);
      // In "<1>go<1> on", "go" gets style 1 and "on" style 0, while the space is counted on "go".
      current = value == current ? 0 : value;
      i = close + 1;
      continue;
    }
    if (EndsWord(c)) {
      // Whitespace belongs to the word before it, even across tags; before the first word it is
      // dropped.
      if (!cut.empty()) {
        if (c == U' ' || c == U'\t')
          ++cut.back().spaces;
        else if (c == U'\n')
          cut.back().breakAfter = true;
        else if (c == 0)
          cut.back().endsLine = true;
      }
      ++i;
      continue;
    }
    size_t end = i;
    while (end < decoded.size() && !EndsWord(decoded[end]))
      ++end;
    TextPiece piece;
    // The index counts tags as well, because codepoints keeps the whole decoded text: in "<1>go"
    // the word starts at 3.
    piece.first = static_cast<int>(i);
    piece.count = static_cast<int>(end - i);
    piece.style = current;
    cut.push_back(piece);
    i = end;
  }
  if (!cut.empty())
    cut.back().endsLine = true;
  text = utf8;
  codepoints = decoded;
  pieces = std::move(cut);
}

const TextStyle& RichText::style(int key) const {
  auto it = styles.find(key);
  if (it != styles.end())
    return it->second;
  static const TextStyle kNone;
  it = styles.find(0);
  return it != styles.end() ? it->second : kNone;
}
