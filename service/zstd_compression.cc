/*
 * Compresses a block of memory into a single zstd frame, writing it to a descriptor piece by piece
 * while hashing the same output bytes. Options choose between a plain copy and a patch, which also
 * sets a window and refers to an earlier file as prefix. The window helpers work out what a patch
 * needs and what the library allows, and the writer compares the two before any output.
 */
#include "service/zstd_compression.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <openssl/evp.h>
#include <unistd.h>
#include <zstd.h>

namespace {

// Input is handed to zstd this much at a time, so that a stop request or a frame past its limit is
// noticed within one piece. The piece is fixed, not tuned to the machine: the same input is then
// always fed the same way and gives the same frame.
constexpr size_t kInputPiece = 4 << 20;

struct CompressionContextDeleter {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool WriteAll(int fd, const char* data, size_t size) {
  // write may take only part of the data, so the loop moves on by what was taken and repeats a
  // call that a signal interrupted. A size of 0 succeeds without a write.
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Counts the shifts until nothing is left: 5000 gives 12, as 4096 is 2 to the 12th. Both 0 and 1
// give 0.
int HighestBit(uint64_t value) {
  int bit = 0;
  while (value >>= 1)
    ++bit;
  return bit;
}

}  // namespace

int PatchWindowLog(uint64_t old_size, uint64_t new_size) {
  // For sizes 1000 and 5000 the larger has highest bit 12, so the log is 13, a window of 8192
  // bytes. Tiny or empty files are raised to the smallest log zstd accepts.
  const int log = HighestBit(std::max(old_size, new_size)) + 1;
  return std::max(log, ZSTD_cParam_getBounds(ZSTD_c_windowLog).lowerBound);
}

int MaxZstdWindowLog() {
  return ZSTD_cParam_getBounds(ZSTD_c_windowLog).upperBound;
}

int MaxZstdLevel() {
  return ZSTD_maxCLevel();
}

ZstdFrameResult WriteZstdFrame(std::string_view input,
                               const ZstdFrameOptions& options,
                               uint64_t limit,
                               const std::function<bool()>& stop,
                               int out_fd,
                               uint64_t* size,
                               std::string* sha256,
                               std::string* error) {
  *size = 0;
  std::unique_ptr<ZSTD_CCtx, CompressionContextDeleter> context(ZSTD_createCCtx());
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> digest(EVP_MD_CTX_new());
  if (!context || !digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    *error = "out of memory";
    return ZstdFrameResult::kFailed;
  }
  auto check = [&](size_t result) {
    if (!ZSTD_isError(result))
      return true;
    *error = std::string("zstd: ") + ZSTD_getErrorName(result);
    return false;
  };
  // Parameters and the pledged size must be set before compression starts; zstd reports an error
  // if the input then differs from the pledge.
  if (!check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, options.level)) ||
      !check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1)) ||
      !check(ZSTD_CCtx_setPledgedSrcSize(context.get(), input.size()))) {
    return ZstdFrameResult::kFailed;
  }
  if (options.patch) {
    const int window_log = PatchWindowLog(options.prefix.size(), input.size());
    // Where the largest log is 31, a file of exactly 2 GiB needs 32 and is refused here.
    if (window_log > MaxZstdWindowLog()) {
      *error = "the files are too large for a zstd window";
      return ZstdFrameResult::kFailed;
    }
    // The prefix is referenced, not copied: it stays mapped until the frame is done.
    if (!check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_enableLongDistanceMatching, 1)) ||
        !check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, window_log)) ||
        !check(ZSTD_CCtx_refPrefix(context.get(), options.prefix.data(), options.prefix.size()))) {
      return ZstdFrameResult::kFailed;
    }
  }

  std::vector<char> out(ZSTD_CStreamOutSize());
  ZSTD_inBuffer in{input.data(), 0, 0};
  while (true) {
    if (stop())
      return ZstdFrameResult::kStopped;
    // Moves the visible end of the input on by one piece: 10 MiB is fed up to 4, 8 and then 10
    // MiB, and only the last piece ends the frame. Empty input is its own last piece, so a frame
    // is still written.
    in.size = std::min(input.size(), in.pos + kInputPiece);
    const bool last = in.size == input.size();
    size_t remaining = 0;
    // One piece may fill the output buffer several times. Earlier pieces repeat until their input
    // is consumed, the last until zstd has nothing left to flush.
    do {
      ZSTD_outBuffer buffer{out.data(), out.size(), 0};
      remaining =
          ZSTD_compressStream2(context.get(), &buffer, &in, last ? ZSTD_e_end : ZSTD_e_continue);
      if (!check(remaining))
        return ZstdFrameResult::kFailed;
      // Checked before the write, so the output never exceeds the limit; a frame of exactly
      // `limit` bytes passes.
      if (*size + buffer.pos > limit)
        return ZstdFrameResult::kOverLimit;
      if (!WriteAll(out_fd, out.data(), buffer.pos)) {
        *error = std::string("cannot write: ") + std::strerror(errno);
        return ZstdFrameResult::kFailed;
      }
      EVP_DigestUpdate(digest.get(), out.data(), buffer.pos);
      *size += buffer.pos;
    } while (last ? remaining != 0 : in.pos < in.size);
    if (last)
      break;
  }

  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(digest.get(), hash, &length) != 1) {
    *error = "cannot take the frame's digest";
    return ZstdFrameResult::kFailed;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  sha256->clear();
  for (unsigned int i = 0; i < length; ++i) {
    sha256->push_back(kHex[hash[i] >> 4]);
    sha256->push_back(kHex[hash[i] & 0x0f]);
  }
  return ZstdFrameResult::kWritten;
}
