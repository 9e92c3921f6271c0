/*
 * Converts between raw bytes and their percent-encoded form, and builds path and query handling on
 * that. Separators are found in the encoded text and each piece is converted on its own, so an
 * escaped "/" or "&" is data and never splits anything.
 */
#include "service/url_codec.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%4" has size 2, so at i = 0 the test 2 >= 2 refuses
      // it.
      if (i + 2 >= text.size())
        return std::nullopt;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0)
        return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // A plain char may be negative, which would make the shift below index outside the table. Byte
    // 0xC3 gives digits 12 and 3, hence "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (IsUnreserved(byte)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0f]);
    }
  }
  return out;
}

std::string PercentEncodePath(std::string_view relative) {
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t slash = relative.find('/', start);
    // For the last segment `slash` is npos; the huge length is clipped to the rest of the text. "a
    // b/c" becomes "a%20b/c".
    out += PercentEncode(relative.substr(start, slash - start));
    if (slash == std::string_view::npos)
      break;
    out.push_back('/');
    start = slash + 1;
  }
  return out;
}

std::optional<std::map<std::string, std::string>> ParseQuery(std::string_view query) {
  std::map<std::string, std::string> parameters;
  size_t start = 0;
  // The last pair sets `end` to the size, so `start` passes it and the loop ends. Empty pairs, as
  // in "a=1&&b=2", are skipped.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos)
      end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    if (!pair.empty()) {
      const size_t equals = pair.find('=');
      auto name = PercentDecode(pair.substr(0, equals), true);
      auto value = equals == std::string_view::npos ? std::optional<std::string>(std::string())
                                                    : PercentDecode(pair.substr(equals + 1), true);
      if (!name || !value)
        return std::nullopt;
      parameters.emplace(std::move(*name), std::move(*value));
    }
    start = end + 1;
  }
  return parameters;
}
