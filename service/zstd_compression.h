#ifndef SERVICE_ZSTD_COMPRESSION_H_
#define SERVICE_ZSTD_COMPRESSION_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// One zstd frame written to a file: the compressed copy of a file, or a patch made with zstd's
// patch-from mode (an earlier file referenced as the frame's prefix, long-distance matching on,
// and a window that spans both files). Single-threaded within a frame, so that the same input
// and parameters give the same bytes on any machine with the same libzstd: the publisher runs
// many frames at once instead. Free functions, any thread.

struct ZstdFrameOptions {
  int level = 19;
  // The earlier file of a patch; empty for a compressed copy.
  std::string_view prefix;
  bool patch = false;
};

enum class ZstdFrameResult {
  kWritten,    // the whole frame is in the file
  kOverLimit,  // the frame grew past the limit and was given up
  kStopped,    // `stop` answered true
  kFailed,     // zstd or a write failed; the reason is in `error`
};

// Compresses `input` into `out_fd` (written from its current offset) with the frame's content
// size, a checksum of the content and, for a patch, the window PatchWindowLog() gives. Gives up
// as soon as more than `limit` bytes would be written. `stop` is asked between pieces of the
// input. `size` and `sha256` describe what was written.
ZstdFrameResult WriteZstdFrame(std::string_view input,
                               const ZstdFrameOptions& options,
                               uint64_t limit,
                               const std::function<bool()>& stop,
                               int out_fd,
                               uint64_t* size,
                               std::string* sha256,
                               std::string* error);

// The window (a power of two, as its log) that a patch from a file of `old_size` bytes to one of
// `new_size` bytes needs, worked out as zstd's own --patch-from does: one more than the highest
// bit of the larger size, so that every byte of the earlier file stays within reach.
int PatchWindowLog(uint64_t old_size, uint64_t new_size);

// The largest window this libzstd can compress with (31 on 64-bit machines: 2 GiB).
int MaxZstdWindowLog();

// The levels this libzstd accepts, 1 to 22 for the positive ones.
int MaxZstdLevel();

#endif  // SERVICE_ZSTD_COMPRESSION_H_
