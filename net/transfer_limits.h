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
// pages of file downloads. The file list is read as it arrives instead (net/file_list_reader.h):
// for it, this caps the text the reader holds at once, the longest of its tokens.
inline constexpr uint64_t kMaxDocumentSize = 64ull << 20;
// The file list's caps. Its text (after any Content-Encoding is undone) may reach a GiB, four
// times the list of a million files of ordinary names, so that a release of a few million files
// still installs while an endless answer, or a small compressed one that unpacks without end, is
// cut off after a few seconds of parsing. What the list holds once read (its files' texts and
// records) may reach 512 MiB: twice a million files with URLs of a hundred bytes, which keeps the
// launcher within a GiB at that size, and a list that would need more is refused as it grows,
// before the memory is taken.
inline constexpr uint64_t kMaxFileListSize = 1ull << 30;
inline constexpr uint64_t kMaxPackedFileListSize = 512ull << 20;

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
