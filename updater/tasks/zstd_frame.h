#ifndef UPDATER_TASKS_ZSTD_FRAME_H_
#define UPDATER_TASKS_ZSTD_FRAME_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace updater::tasks {

// The largest window a frame may ask for: 2 GiB, what the publisher's patches of files below 2 GiB
// need, and zstd's largest.
inline constexpr unsigned kMaxZstdWindowLog = 31;

// What the header of the zstd frame at the start of `frame` says: the window the frame needs and,
// when given, the size of what it decodes to.
struct ZstdFrameHeader {
  unsigned windowLog = 0;
  std::optional<uint64_t> contentSize;
};

// Reads the header of the frame `frame` starts with. False, with the reason in `*error`, when it
// is no zstd frame (a skippable frame included) or asks for a window past kMaxZstdWindowLog. Any
// thread.
bool ReadZstdFrameHeader(const uint8_t* frame,
                         size_t size,
                         ZstdFrameHeader* header,
                         std::string* error);

// Decodes the one zstd frame `frame` into `output`, which it must fill exactly, with `prefix` (a
// patch's old file) as the frame's reference, or none when `prefixSize` is 0 (a compressed copy).
// The output is the frame's window, so zstd keeps no window of its own: memory stays at its
// context and one block of input (a few hundred KiB) whatever the sizes. False, with the reason in
// `*error`, when the frame is malformed, truncated, followed by other bytes, asks for a window
// past `header.windowLog` allows, or decodes to more or fewer bytes than `outputSize`. Any thread.
bool DecodeZstdFrame(const uint8_t* frame,
                     size_t frameSize,
                     const uint8_t* prefix,
                     size_t prefixSize,
                     uint8_t* output,
                     size_t outputSize,
                     std::string* error);

}  // namespace updater::tasks

#endif  // UPDATER_TASKS_ZSTD_FRAME_H_
