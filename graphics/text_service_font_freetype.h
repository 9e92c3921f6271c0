#ifndef GRAPHICS_TEXT_SERVICE_FONT_FREETYPE_H_
#define GRAPHICS_TEXT_SERVICE_FONT_FREETYPE_H_

#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "graphics/abstract_text_service.h"

// One FreeType face at one size. A failed open leaves hasFace() false (and is logged); a failed
// size keeps the face at its default size. Not locked: GraphicsFont serialises the calls.
class TextServiceFontFreeType : public AbstractTextServiceFont {
 public:
  // From a font file.
  TextServiceFontFreeType(FT_Library library,
                          const std::string& path,
                          int size,
                          int dpi,
                          bool autoHint);
  // From memory; with `ownsData` the font deletes `data` (from new[]).
  TextServiceFontFreeType(FT_Library library,
                          const uint8_t* data,
                          size_t length,
                          bool ownsData,
                          int size,
                          int dpi,
                          bool autoHint,
                          int faceIndex = 0);
  ~TextServiceFontFreeType() override;

  TextServiceFontFreeType(const TextServiceFontFreeType&) = delete;
  TextServiceFontFreeType& operator=(const TextServiceFontFreeType&) = delete;

  void getMetrics(FontMetrics& metrics) override;
  bool getGlyph(uint32_t codepoint, GlyphInfo& glyph) override;

  bool hasFace() const { return face_ != nullptr; }

 private:
  void setSize(int size, int dpi);
  FT_Int32 loadFlags(FT_Int32 flags) const;

  FT_Face face_ = nullptr;
  int spaceAdvance_ = -1;
  const uint8_t* data_ = nullptr;
  bool ownsData_ = false;
  bool autoHint_ = false;
};

#endif  // GRAPHICS_TEXT_SERVICE_FONT_FREETYPE_H_
