#ifndef NET_TRANSFER_LIMITS_H_
#define NET_TRANSFER_LIMITS_H_

#include <cstdint>

// Every transfer has a cap on its body; a body that passes it ends the transfer as a write error.
// Any thread.

// Cap for the bodies held in memory: the service's JSON documents, timing requests and the error
// pages of file downloads.
inline constexpr uint64_t kMaxDocumentSize = 64ull << 20;

// A file download that moves fewer than this many bytes per second for this many seconds in a row
// (waiting for the answer included) is ended and counts as a failed attempt, rather than holding
// its worker for the whole time-out.
inline constexpr long kSlowTransferBytesPerSecond = 1024;
inline constexpr long kSlowTransferSeconds = 60;

// The setting that caps a file download, in bytes, and its default (4 GiB). The body goes to disk
// as it arrives, so the cap bounds disk use, not memory.
inline constexpr const char kMaxFileSizeSetting[] = "CORVANTA_MAX_FILE_SIZE";
inline constexpr uint64_t kDefaultMaxFileSize = 4ull << 30;

// CORVANTA_MAX_FILE_SIZE as a positive decimal byte count; the default (with a warning record)
// when it is set to anything else.
uint64_t MaxFileSize();

#endif  // NET_TRANSFER_LIMITS_H_
