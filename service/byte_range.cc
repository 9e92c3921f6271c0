#include "service/byte_range.h"

#include <limits>
#include <optional>

namespace {

constexpr std::string_view kBytesUnit = "bytes";
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Range units are compared without regard to case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i]))
      return false;
  }
  return true;
}

// One or more decimal digits. A value beyond 64 bits saturates at the largest one: as a position
// it then lies past the end of any file, which is what the client meant.
std::optional<uint64_t> ParsePosition(std::string_view digits) {
  if (digits.empty())
    return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

}  // namespace

ByteRange ByteRange::Select(std::string_view range_value, uint64_t size) {
  const ByteRange whole = Whole(size);
  const size_t equals = range_value.find('=');
  if (equals == std::string_view::npos ||
      !EqualsIgnoringCase(range_value.substr(0, equals), kBytesUnit)) {
    return whole;
  }
  // "first-" or "first-last"; no list separator, no suffix range, no white space.
  const std::string_view spec = range_value.substr(equals + 1);
  const size_t dash = spec.find('-');
  if (dash == std::string_view::npos)
    return whole;
  const std::optional<uint64_t> first = ParsePosition(spec.substr(0, dash));
  const std::string_view last_text = spec.substr(dash + 1);
  const std::optional<uint64_t> last =
      last_text.empty() ? std::optional<uint64_t>(kMax) : ParsePosition(last_text);
  if (!first || !last || *last < *first)
    return whole;
  if (*first >= size)
    return ByteRange{.kind = Kind::kUnsatisfiable, .first = 0, .length = 0};
  // Here size > first >= 0, so size - 1 neither wraps nor falls below first.
  const uint64_t end = *last < size - 1 ? *last : size - 1;
  return ByteRange{.kind = Kind::kPart, .first = *first, .length = end - *first + 1};
}
