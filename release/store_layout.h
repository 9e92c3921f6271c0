#ifndef RELEASE_STORE_LAYOUT_H_
#define RELEASE_STORE_LAYOUT_H_

#include <string>
#include <string_view>

// Where a release store keeps its objects, and the URLs they are served at. The store is the
// folder kStoreFolderName in a releases folder; each object (a file of a release, a compressed
// copy, a patch, a release's metadata) is immutable and named by the SHA-256 of its bytes, below a
// folder named by the digest's first two digits:
//
//   <releases>/.store/objects/3f/3fa4...   served as   <files URL>/.store/objects/3f/3fa4...
//
// so that any web server or CDN that maps the files URL onto the releases folder serves them.
// Free functions, any thread.

inline constexpr char kStoreFolderName[] = ".store";

// True for 64 lower-case hexadecimal digits.
bool IsSha256Hex(std::string_view text);
// True for 32 lower-case hexadecimal digits.
bool IsMd5Hex(std::string_view text);

// "objects/<aa>/<sha256>", relative to the store folder. `sha256` must pass IsSha256Hex.
std::string StoreObjectPath(std::string_view sha256);

// `files_url` (no trailing "/") followed by "/.store/" and the object's path.
std::string StoreObjectUrl(std::string_view files_url, std::string_view sha256);

#endif  // RELEASE_STORE_LAYOUT_H_
