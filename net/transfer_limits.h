#ifndef NET_TRANSFER_LIMITS_H_
#define NET_TRANSFER_LIMITS_H_

#include <cstdint>

// The response body is held in memory, so every transfer has a cap; a body that passes it ends the
// transfer as a write error. Any thread.

// Cap for the service's JSON documents and timing requests.
inline constexpr uint64_t kMaxDocumentSize = 64ull << 20;

// Bodies from this size on are large: held in huge pages (faulting in a large buffer page by page
// costs more than the transfer itself on some machines, virtual ones above all) and, for file
// downloads, received into kept buffers (body_buffers.h).
inline constexpr uint64_t kLargeBodySize = 32ull << 20;

// The setting that caps a file download, in bytes, and its default (4 GiB).
inline constexpr const char kMaxFileSizeSetting[] = "CORVANTA_MAX_FILE_SIZE";
inline constexpr uint64_t kDefaultMaxFileSize = 4ull << 30;

// CORVANTA_MAX_FILE_SIZE as a positive decimal byte count; the default (with a warning record)
// when it is set to anything else.
uint64_t MaxFileSize();

#endif  // NET_TRANSFER_LIMITS_H_
