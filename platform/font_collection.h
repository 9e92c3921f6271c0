#ifndef PLATFORM_FONT_COLLECTION_H_
#define PLATFORM_FONT_COLLECTION_H_

#include <cstddef>
#include <cstdint>

namespace platform {

// The tag of a TrueType or OpenType font collection file, as its first four bytes read
// little-endian (the form GDI's GetFontData takes a table tag in).
constexpr uint32_t kFontCollectionTag = 0x66637474;  // "ttcf"

// The size of the table directory (offset table and table records) at the start of `data`, a
// single font or a collection member's data; 0 when `size` bytes do not hold its first 12.
size_t FontTableDirectorySize(const uint8_t* data, size_t size);

// The index of the face in the collection file `collection` whose table directory is the
// `directorySize` bytes at `directory`; -1 when no face has it, or when `collection` is not a
// collection or is cut short. Any thread.
int FindCollectionFace(const uint8_t* collection,
                       size_t collectionSize,
                       const uint8_t* directory,
                       size_t directorySize);

}  // namespace platform

#endif  // PLATFORM_FONT_COLLECTION_H_
