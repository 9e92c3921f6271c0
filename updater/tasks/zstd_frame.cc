#include "updater/tasks/zstd_frame.h"

// ZSTD_getFrameHeader and ZSTD_d_stableOutBuffer are in zstd's advanced API.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <memory>

namespace updater::tasks {

namespace {

struct DecompressionContextDeleter {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

bool Failed(size_t result, std::string* error) {
  if (!ZSTD_isError(result))
    return false;
  *error = std::string("zstd: ") + ZSTD_getErrorName(result);
  return true;
}

// The smallest log of two that holds `size`.
unsigned LogOf(uint64_t size) {
  unsigned log = 0;
  while (log < 63 && (uint64_t{1} << log) < size)
    ++log;
  return log;
}

}  // namespace

bool ReadZstdFrameHeader(const uint8_t* frame,
                         size_t size,
                         ZstdFrameHeader* header,
                         std::string* error) {
  ZSTD_frameHeader parsed{};
  const size_t result = ZSTD_getFrameHeader(&parsed, frame, size);
  if (Failed(result, error))
    return false;
  if (result != 0) {
    *error = "the frame header is cut short";
    return false;
  }
  if (parsed.frameType != ZSTD_frame) {
    *error = "no zstd frame";
    return false;
  }
  header->windowLog = std::max<unsigned>(ZSTD_WINDOWLOG_MIN, LogOf(parsed.windowSize));
  if (header->windowLog > kMaxZstdWindowLog) {
    *error = "the frame's window of 2^" + std::to_string(header->windowLog) + " bytes is too large";
    return false;
  }
  header->contentSize.reset();
  if (parsed.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN)
    header->contentSize = parsed.frameContentSize;
  return true;
}

bool DecodeZstdFrame(const uint8_t* frame,
                     size_t frameSize,
                     const uint8_t* prefix,
                     size_t prefixSize,
                     uint8_t* output,
                     size_t outputSize,
                     std::string* error) {
  ZstdFrameHeader header;
  if (!ReadZstdFrameHeader(frame, frameSize, &header, error))
    return false;
  if (header.contentSize && *header.contentSize != outputSize) {
    *error = "the frame decodes to " + std::to_string(*header.contentSize) + " bytes, not " +
             std::to_string(outputSize);
    return false;
  }
  std::unique_ptr<ZSTD_DCtx, DecompressionContextDeleter> context(ZSTD_createDCtx());
  if (!context) {
    *error = "zstd: no decompression context";
    return false;
  }
  // The window zstd may use is what this frame asks for, never the library's largest: a frame
  // cannot make it reserve more than its header admits.
  if (Failed(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax,
                                    static_cast<int>(header.windowLog)),
             error) ||
      Failed(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_stableOutBuffer, 1), error)) {
    return false;
  }
  if (prefixSize > 0 && Failed(ZSTD_DCtx_refPrefix(context.get(), prefix, prefixSize), error))
    return false;
  ZSTD_inBuffer in{frame, frameSize, 0};
  ZSTD_outBuffer out{output, outputSize, 0};
  for (;;) {
    const size_t result = ZSTD_decompressStream(context.get(), &out, &in);
    if (Failed(result, error))
      return false;
    if (result == 0)
      break;
    // More is wanted, but there is no more input, or no room for more output.
    if (in.pos == in.size) {
      *error = "the frame is cut short";
      return false;
    }
    if (out.pos == out.size) {
      *error = "the frame decodes to more than " + std::to_string(outputSize) + " bytes";
      return false;
    }
  }
  if (in.pos != in.size) {
    *error = "other bytes follow the frame";
    return false;
  }
  if (out.pos != outputSize) {
    *error = "the frame decodes to " + std::to_string(out.pos) + " bytes, not " +
             std::to_string(outputSize);
    return false;
  }
  return true;
}

}  // namespace updater::tasks
