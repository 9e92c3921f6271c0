#include "service/gzip_encoding.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <optional>

#include <zlib.h>

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The weight of one element's parameters ("q=0.5"): 1 without one, 0 for one that cannot be read.
double Weight(std::string_view parameters) {
  while (!parameters.empty()) {
    const size_t semicolon = parameters.find(';');
    const std::string_view parameter = Trim(parameters.substr(0, semicolon));
    parameters =
        semicolon == std::string_view::npos ? std::string_view() : parameters.substr(semicolon + 1);
    if (parameter.size() < 2 || std::tolower(static_cast<unsigned char>(parameter[0])) != 'q' ||
        parameter[1] != '=') {
      continue;
    }
    const std::string value(Trim(parameter.substr(2)));
    char* end = nullptr;
    const double weight = std::strtod(value.c_str(), &end);
    return end == value.c_str() + value.size() && !value.empty() ? weight : 0;
  }
  return 1;
}

}  // namespace

bool AcceptsGzip(std::string_view accept_encoding) {
  std::optional<double> gzip;
  std::optional<double> any;
  while (!accept_encoding.empty()) {
    const size_t comma = accept_encoding.find(',');
    const std::string_view element = accept_encoding.substr(0, comma);
    accept_encoding =
        comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
    const size_t semicolon = element.find(';');
    const std::string_view coding = Trim(element.substr(0, semicolon));
    const double weight =
        semicolon == std::string_view::npos ? 1 : Weight(element.substr(semicolon + 1));
    if (EqualsNoCase(coding, "gzip") || EqualsNoCase(coding, "x-gzip"))
      gzip = std::max(gzip.value_or(0), weight);
    else if (coding == "*")
      any = weight;
  }
  if (gzip)
    return *gzip > 0;
  return any && *any > 0;
}

bool GzipCompress(std::string_view bytes, std::string* gzip) {
  z_stream stream{};
  // 15 + 16: the largest window, with gzip's header and trailer instead of zlib's.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return false;
  }
  // The output grows as it fills rather than at its bound (as large as the input): a long list
  // compresses to a small part of its size.
  gzip->assign(std::max<size_t>(bytes.size() / 8, 4096), '\0');
  // zlib counts in 32 bits: larger buffers go in pieces.
  constexpr size_t kPiece = std::numeric_limits<uInt>::max();
  const auto* next_in = reinterpret_cast<const Bytef*>(bytes.data());
  size_t consumed = 0;
  size_t produced = 0;
  int result = Z_OK;
  while (result == Z_OK || result == Z_BUF_ERROR) {
    if (produced == gzip->size())
      gzip->resize(2 * gzip->size());
    const size_t in = std::min(bytes.size() - consumed, kPiece);
    const size_t out = std::min(gzip->size() - produced, kPiece);
    stream.next_in = const_cast<Bytef*>(next_in + consumed);
    stream.avail_in = static_cast<uInt>(in);
    stream.next_out = reinterpret_cast<Bytef*>(gzip->data() + produced);
    stream.avail_out = static_cast<uInt>(out);
    result = deflate(&stream, consumed + in == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    consumed += in - stream.avail_in;
    produced += out - stream.avail_out;
    // No progress with room on both sides is a fault, not a full buffer.
    if (result == Z_BUF_ERROR && stream.avail_out != 0)
      break;
  }
  const bool ok = result == Z_STREAM_END;
  deflateEnd(&stream);
  gzip->resize(ok ? produced : 0);
  gzip->shrink_to_fit();
  return ok;
}
