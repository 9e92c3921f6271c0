#ifndef NET_TRANSFER_LIMITS_H_
#define NET_TRANSFER_LIMITS_H_

#include <cstdint>

// The time-outs and caps of every transfer, named once. A body that passes its cap ends the
// transfer as a write error. Any thread.

// The whole time-out of a request, in seconds, until the transfer's owner sets another (the
// service's documents keep it). A GET's connection time-out is its whole time-out: options stay on
// the handle between requests, so without that a GET would inherit the speed test's short
// connection limit below, and a slow route to a working server would fail within the allowance.
inline constexpr int kDefaultTransferTimeoutSeconds = 10;
// The whole time-out of a file download, in seconds.
inline constexpr int kFileTransferTimeoutSeconds = 900;
// The connection and whole time-outs of a speed test (requestDummy), in seconds: a mirror that
// cannot answer a small request in this time is not one to download from.
inline constexpr long kSpeedTestTimeoutSeconds = 2;

// Cap for the bodies held in memory: the service's JSON documents, timing requests and the error
// pages of file downloads.
inline constexpr uint64_t kMaxDocumentSize = 64ull << 20;

// A file download that moves fewer than this many bytes per second for this many seconds in a row
// (waiting for the answer included) is ended and counts as a failed attempt, rather than holding
// its worker for the whole time-out.
inline constexpr long kSlowTransferBytesPerSecond = 1024;
inline constexpr long kSlowTransferSeconds = 60;
// libcurl's guard only watches a connection once it is up, so the same number of seconds also
// bounds a file download's connection set-up (TCP connect and TLS handshake): a server that stalls
// mid-handshake would otherwise hold the attempt for the whole file time-out.

// The cap of a file download, in bytes: the CORVANTA_MAX_FILE_SIZE setting
// (platform/max_file_size.h), with a warning record when the setting was not understood. The body
// goes to disk as it arrives, so the cap bounds disk use, not memory. It caps the file, not each
// answer: a continued part counts from the file's first byte.
uint64_t MaxFileSize();

#endif  // NET_TRANSFER_LIMITS_H_
