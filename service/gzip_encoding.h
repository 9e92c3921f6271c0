#ifndef SERVICE_GZIP_ENCODING_H_
#define SERVICE_GZIP_ENCODING_H_

#include <string>
#include <string_view>

// Whether a request whose Accept-Encoding field is `accept_encoding` takes a gzip-coded answer:
// "gzip" (or "x-gzip", or "*" when gzip is not named) listed with a weight above zero. Codings
// are compared without regard to case.
bool AcceptsGzip(std::string_view accept_encoding);

// `bytes` as one gzip member (zlib's deflate at its default level). False when zlib fails.
bool GzipCompress(std::string_view bytes, std::string* gzip);

#endif  // SERVICE_GZIP_ENCODING_H_
