#ifndef PLATFORM_SYSTEM_FONT_H_
#define PLATFORM_SYSTEM_FONT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// The bytes of an installed font file, for FreeType to open from memory.
struct SystemFontData {
  // Allocated with new[]: whoever takes them deletes them with delete[].
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  // The face within a font collection file; 0 for a single font.
  int faceIndex = 0;
};

// Loads the installed font that the system matches to `family` (UTF-8) with the bold and italic
// flags, `height` pixels high, as the system's own font matching picks it: an unknown family gets
// the system's fallback font, as any program asking for it would. Linux: fontconfig's best match
// (it takes no height), the matched file's bytes and face index. Windows: GDI's font for
// CreateFontW with these values, its data from GetFontData (a collection's whole file, with the
// face that GDI selected). False when the system gives no font or no data for it (on Windows: a
// family that is not UTF-8, or a font that is not TrueType or OpenType). Any thread.
bool LoadSystemFont(const std::string& family,
                    int height,
                    bool bold,
                    bool italic,
                    SystemFontData& font);

}  // namespace platform

#endif  // PLATFORM_SYSTEM_FONT_H_
