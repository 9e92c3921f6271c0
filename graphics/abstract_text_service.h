#ifndef GRAPHICS_ABSTRACT_TEXT_SERVICE_H_
#define GRAPHICS_ABSTRACT_TEXT_SERVICE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Font flags of createFont and createFontFromMemory.
enum FontFlags : int {
  kFontBold = 1 << 0,      // system fonts only
  kFontItalic = 1 << 1,    // system fonts only
  kFontAutoHint = 1 << 4,  // FT_LOAD_FORCE_AUTOHINT on every glyph load
};

// Font metrics in FreeType pixels.
struct FontMetrics {
  int ascender = 0;
  int descender = 0;  // positive
  int height = 0;     // ascender + descender
  int spaceAdvance = 0;
  int bearingY = 0;
  int maxAdvance = 0;
  int lineGap = 0;
  int underlineThickness = 0;
  int underlinePosition = 0;
};

// Rendered coverage of a glyph, one byte per pixel, rows top to bottom, packed.
struct GlyphBitmap {
  std::vector<uint8_t> bytes;
  int width = 0;
  int rows = 0;
};

struct GlyphInfo {
  int atlasX = 0;
  int atlasY = 0;
  int topOffset = 0;  // ascender - bitmap top
  int rows = 0;
  int bearingY = 0;
  float scale = 1.0f;
  int page = -1;  // atlas page; -1 while not placed
  int left = 0;
  int width = 0;
  int right = 0;  // advance - left - width
  std::unique_ptr<GlyphBitmap> bitmap;
};

// A font of the text service. Not locked: GraphicsFont serialises its calls.
class AbstractTextServiceFont {
 public:
  virtual ~AbstractTextServiceFont() = default;
  virtual void getMetrics(FontMetrics& metrics) = 0;
  virtual bool getGlyph(uint32_t codepoint, GlyphInfo& glyph) = 0;
};

// Makes fonts. Any thread, one call at a time.
class AbstractTextService {
 public:
  virtual ~AbstractTextService() = default;
  // `size` in points at `dpi`. With `ownsData` the font takes `data`, which must come from new[].
  virtual std::unique_ptr<AbstractTextServiceFont> createFontFromMemory(const uint8_t* data,
                                                                        size_t length,
                                                                        bool ownsData,
                                                                        int size,
                                                                        int dpi,
                                                                        int flags) = 0;
  // `name` is a ".ttf" file path or a system font family.
  virtual std::unique_ptr<AbstractTextServiceFont> createFont(const std::string& name,
                                                              int size,
                                                              int dpi,
                                                              int flags) = 0;
};

#endif  // GRAPHICS_ABSTRACT_TEXT_SERVICE_H_
