#ifndef SERVICE_URL_CODEC_H_
#define SERVICE_URL_CODEC_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>

// Percent-encoding of URL paths and queries. Free functions, any thread.

// Decodes "%XX" escapes (either case). With `plus_is_space`, "+" becomes a space, as in a form
// query. Empty when an escape is cut short or not hexadecimal.
std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_space);

// Encodes every byte except ASCII letters, digits and "-", ".", "_", "~" as "%XX" (upper case).
std::string PercentEncode(std::string_view text);

// Encodes each "/"-separated segment of a relative path and keeps the separators.
std::string PercentEncodePath(std::string_view relative);

// Splits "a=1&b=2" into decoded names and values. A name given twice keeps its first value; a
// parameter without "=" has an empty value. Empty when an escape is malformed.
std::optional<std::map<std::string, std::string>> ParseQuery(std::string_view query);

#endif  // SERVICE_URL_CODEC_H_
