#ifndef SERVICE_BYTE_RANGE_H_
#define SERVICE_BYTE_RANGE_H_

#include <cstdint>
#include <string_view>

// The part of a file that one request asks for, as the service answers it. Any thread.
struct ByteRange {
  enum class Kind {
    kWhole,          // 200 with every byte
    kPart,           // 206 with bytes [first, first + length)
    kUnsatisfiable,  // 416: the range starts at or past the end of the file
  };

  Kind kind = Kind::kWhole;
  uint64_t first = 0;
  uint64_t length = 0;

  static ByteRange Whole(uint64_t size) {
    return {.kind = Kind::kWhole, .first = 0, .length = size};
  }

  // What a Range value asks of a file of `size` bytes. Only one range given by its start, with
  // or without its end ("bytes=N-", "bytes=N-M", the unit in any case), is honoured; several
  // ranges, a suffix range ("bytes=-N"), another unit or anything malformed (an end before the
  // start included) is the whole file, which a server may always answer instead. An end at or
  // past the end of the file stops at its last byte. Numbers too large for 64 bits count as
  // larger than any file, so the part always lies inside the file and its length never
  // overflows; a zero-length file has no satisfiable range.
  static ByteRange Select(std::string_view range_value, uint64_t size);
};

#endif  // SERVICE_BYTE_RANGE_H_
