/*
 * Finds which face of a font collection a table directory belongs to by comparing raw bytes.
 * FontTableDirectorySize works out a directory's length from its own header, and
 * FindCollectionFace compares that many bytes at each face's offset. Both check lengths before
 * they read and keep no state.
 */
#include "platform/font_collection.h"

#include <cstring>

namespace platform {

namespace {

// Font files are big-endian throughout.
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint16_t Read16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

constexpr size_t kOffsetTableSize = 12;
constexpr size_t kTableRecordSize = 16;
// The collection header: tag, version, face count, then one 32-bit offset per face.
constexpr size_t kCollectionHeaderSize = 12;

}  // namespace

size_t FontTableDirectorySize(const uint8_t* data, size_t size) {
  if (!data || size < kOffsetTableSize)
    return 0;
  // The table count is at byte 4: 10 tables give 12 + 16 * 10 = 172, which may exceed `size`.
  return kOffsetTableSize + kTableRecordSize * Read16(data + 4);
}

int FindCollectionFace(const uint8_t* collection,
                       size_t collectionSize,
                       const uint8_t* directory,
                       size_t directorySize) {
  if (!collection || !directory || directorySize == 0 || collectionSize < kCollectionHeaderSize ||
      std::memcmp(collection, "ttcf", 4) != 0)
    return -1;
  const uint32_t faces = Read32(collection + 8);
  // Dividing avoids overflow from a huge count; 20 bytes have room for (20 - 12) / 4 = 2 offsets.
  if (faces > (collectionSize - kCollectionHeaderSize) / 4)
    return -1;
  for (uint32_t face = 0; face < faces; ++face) {
    const uint32_t offset = Read32(collection + kCollectionHeaderSize + 4 * face);
    // The offset is checked first, since the unsigned subtraction would otherwise wrap.
    if (offset <= collectionSize && directorySize <= collectionSize - offset &&
        std::memcmp(collection + offset, directory, directorySize) == 0)
      return static_cast<int>(face);
  }
  return -1;
}

}  // namespace platform
