#include "graphics/text_service_font_freetype.h"

#include <cstring>

#include "diagnostics/log_record.h"

namespace {
constexpr char kConstructor[] = "TextServiceFontFreeType::TextServiceFontFreeType";
}  // namespace

TextServiceFontFreeType::TextServiceFontFreeType(FT_Library library,
                                                 const std::string& path,
                                                 int size,
                                                 int dpi,
                                                 bool autoHint)
    : autoHint_(autoHint) {
  const FT_Error error = FT_New_Face(library, path.c_str(), 0, &face_);
  if (error) {
    face_ = nullptr;
    if (error == FT_Err_Unknown_File_Format)
      LOG_ERROR(kConstructor) << "Font format not supported";
    else
      LOG_ERROR(kConstructor) << "Failed to load font file: " << path;
    return;
  }
  setSize(size, dpi);
}

TextServiceFontFreeType::TextServiceFontFreeType(FT_Library library,
                                                 const uint8_t* data,
                                                 size_t length,
                                                 bool ownsData,
                                                 int size,
                                                 int dpi,
                                                 bool autoHint,
                                                 int faceIndex)
    : data_(data), ownsData_(ownsData), autoHint_(autoHint) {
  if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(length), faceIndex, &face_)) {
    face_ = nullptr;
    LOG_ERROR(kConstructor) << "Failed to load font from memory";
    return;
  }
  setSize(size, dpi);
}

TextServiceFontFreeType::~TextServiceFontFreeType() {
  if (face_)
    FT_Done_Face(face_);
  if (ownsData_)
    delete[] data_;
}

void TextServiceFontFreeType::setSize(int size, int dpi) {
  if (FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(size) * 64, static_cast<FT_UInt>(dpi),
                       static_cast<FT_UInt>(dpi))) {
    LOG_ERROR(kConstructor) << "Failed to set character size";
  }
}

FT_Int32 TextServiceFontFreeType::loadFlags(FT_Int32 flags) const {
  return autoHint_ ? flags | FT_LOAD_FORCE_AUTOHINT : flags;
}

void TextServiceFontFreeType::getMetrics(FontMetrics& metrics) {
  if (!face_) {
    metrics = FontMetrics{};
    return;
  }
  if (spaceAdvance_ < 0) {
    spaceAdvance_ = 0;
    if (!FT_Load_Glyph(face_, FT_Get_Char_Index(face_, 32), loadFlags(FT_LOAD_NO_BITMAP)))
      spaceAdvance_ = static_cast<int>(face_->glyph->advance.x / 64);
  }
  const FT_Size_Metrics& size = face_->size->metrics;
  metrics.ascender = static_cast<int>(size.ascender / 64);
  metrics.descender = static_cast<int>(size.descender / -64);
  metrics.height = metrics.ascender + metrics.descender;
  metrics.spaceAdvance = spaceAdvance_;
  metrics.bearingY = static_cast<int>(face_->glyph->metrics.horiBearingY / 64);
  metrics.maxAdvance = static_cast<int>(size.max_advance / 64);
  metrics.lineGap = static_cast<int>(size.height / 64) - metrics.ascender - metrics.descender;
  metrics.underlineThickness = face_->underline_thickness / 64;
  if (metrics.underlineThickness == 0)
    metrics.underlineThickness = 1;
  metrics.underlinePosition = face_->underline_position / 64;
}

bool TextServiceFontFreeType::getGlyph(uint32_t codepoint, GlyphInfo& glyph) {
  if (!face_)
    return false;
  FontMetrics metrics;
  getMetrics(metrics);
  // A codepoint missing from the face gives index 0, the face's "missing glyph" box.
  if (FT_Load_Glyph(face_, FT_Get_Char_Index(face_, codepoint), loadFlags(FT_LOAD_RENDER)))
    return false;
  const FT_GlyphSlot slot = face_->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.rows = static_cast<int>(bitmap.rows);
  glyph.left = slot->bitmap_left;
  glyph.topOffset = metrics.ascender - slot->bitmap_top;
  glyph.bearingY = static_cast<int>(slot->metrics.horiBearingY / 64);
  glyph.right = static_cast<int>(slot->advance.x / 64) - glyph.left - glyph.width;
  glyph.page = -1;
  glyph.bitmap.reset();
  if (glyph.width * glyph.rows != 0) {
    auto copy = std::make_unique<GlyphBitmap>();
    copy->width = glyph.width;
    copy->rows = glyph.rows;
    copy->bytes.resize(static_cast<size_t>(glyph.width) * glyph.rows);
    // Row by row with the bitmap's own pitch, which may exceed the width (and is negative for
    // bottom-up bitmaps).
    for (int row = 0; row < glyph.rows; ++row) {
      const unsigned char* source =
          bitmap.pitch >= 0
              ? bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch
              : bitmap.buffer + static_cast<ptrdiff_t>(glyph.rows - 1 - row) * -bitmap.pitch;
      std::memcpy(copy->bytes.data() + static_cast<size_t>(row) * glyph.width, source,
                  static_cast<size_t>(glyph.width));
    }
    glyph.bitmap = std::move(copy);
  }
  return true;
}
