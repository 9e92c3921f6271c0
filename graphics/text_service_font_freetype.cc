/*
 * Turns a font face into metrics in whole pixels and 8-bit coverage bitmaps. A constructor opens
 * the face and then sets its size; getGlyph asks getMetrics for the ascender, renders the glyph
 * and copies its pixels out through CoverageOf. Both methods load into the face's single glyph
 * slot, where a load replaces what the previous one left, so the order of calls matters. FreeType
 * gives scaled sizes in 1/64 pixel, hence the divisions by 64.
 */
#include "graphics/text_service_font_freetype.h"

#include <cstring>
#include <memory>

#include FT_BITMAP_H

#include "diagnostics/log_record.h"

namespace {

constexpr char kConstructor[] = "TextServiceFontFreeType::TextServiceFontFreeType";

// Copies `bitmap` row by row with its own pitch, which may exceed the width (and is negative for
// bottom-up bitmaps), as one byte of coverage a pixel, 0 to 255. `bitmap` is 8-bit grey with
// `levels` grey levels.
std::unique_ptr<GlyphBitmap> CopyGrey(const FT_Bitmap& bitmap, unsigned levels) {
  auto copy = std::make_unique<GlyphBitmap>();
  copy->width = static_cast<int>(bitmap.width);
  copy->rows = static_cast<int>(bitmap.rows);
  const size_t width = bitmap.width;
  copy->bytes.resize(width * bitmap.rows);
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    // With a negative pitch the top row lies last in memory, so row 0 is read from offset (rows -
    // 1) * -pitch and the copy comes out top-down.
    const unsigned char* source =
        bitmap.pitch >= 0
            ? bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch
            : bitmap.buffer + static_cast<ptrdiff_t>(bitmap.rows - 1 - row) * -bitmap.pitch;
    uint8_t* target = copy->bytes.data() + row * width;
    std::memcpy(target, source, width);
    // Stretches 0..levels-1 to 0..255: with 16 levels, 7 becomes 7 * 255 / 15 = 119. The callers
    // admit only 2 or more levels, so the divisor is never zero.
    if (levels != 256) {
      for (size_t x = 0; x < width; ++x)
        target[x] = static_cast<uint8_t>(target[x] * 255u / (levels - 1));
    }
  }
  return copy;
}

// The coverage of a rendered glyph bitmap. Outlines render as 8-bit grey, but a font's embedded
// bitmaps may be 1, 2 or 4 bits a pixel, or colour (BGRA): those are converted to 8-bit grey
// first. Null for a bitmap that cannot be converted.
std::unique_ptr<GlyphBitmap> CoverageOf(FT_Library library, const FT_Bitmap& bitmap) {
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays >= 2 && bitmap.num_grays <= 256)
    return CopyGrey(bitmap, bitmap.num_grays);
  FT_Bitmap grey;
  FT_Bitmap_Init(&grey);
  std::unique_ptr<GlyphBitmap> copy;
  // Alignment 1 asks for rows without padding. The converted values run from 0 to num_grays - 1,
  // not to 255 (a 1-bit source gives 0 and 1), so CopyGrey still has to scale them.
  if (FT_Bitmap_Convert(library, &bitmap, &grey, 1) == 0 && grey.width == bitmap.width &&
      grey.rows == bitmap.rows && grey.num_grays >= 2 && grey.num_grays <= 256)
    copy = CopyGrey(grey, grey.num_grays);
  // Frees the converted pixels, so it must follow the copy; it runs after a failed conversion too.
  FT_Bitmap_Done(library, &grey);
  return copy;
}

}  // namespace

TextServiceFontFreeType::TextServiceFontFreeType(FT_Library library,
                                                 const std::string& path,
                                                 int size,
                                                 int dpi,
                                                 bool autoHint)
    : autoHint_(autoHint) {
  const FT_Error error = FT_New_Face(library, path.c_str(), 0, &face_);
  if (error) {
    // Null is what hasFace, getMetrics, getGlyph and the destructor test for. The constructor
    // still completes, so the caller has to check hasFace.
    face_ = nullptr;
    if (error == FT_Err_Unknown_File_Format)
      LOG_ERROR(kConstructor) << "Font format not supported";
    else
      LOG_ERROR(kConstructor) << "Failed to load font file: " << path;
    return;
  }
  setSize(size, dpi);
}

// FreeType reads the face from `data` in place, without copying it, so the bytes must outlive the
// font when `ownsData` is false. After a failed open an owned buffer is still freed, by the
// destructor.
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
  // The face goes first because it may still refer to the bytes in data_.
  if (face_)
    FT_Done_Face(face_);
  if (ownsData_)
    delete[] data_;
}

void TextServiceFontFreeType::setSize(int size, int dpi) {
  // Width 0 means the same as the height, which is in 1/64 point: size 12 is passed as 768, and at
  // 96 dpi gives 16 pixels an em.
  if (FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(size) * 64, static_cast<FT_UInt>(dpi),
                       static_cast<FT_UInt>(dpi))) {
    LOG_ERROR(kConstructor) << "Failed to set character size";
  }
}

// Adds the auto-hinter to the caller's flags. Both glyph loads go through here, so the space
// advance and the drawn glyphs are hinted alike.
FT_Int32 TextServiceFontFreeType::loadFlags(FT_Int32 flags) const {
  return autoHint_ ? flags | FT_LOAD_FORCE_AUTOHINT : flags;
}

void TextServiceFontFreeType::getMetrics(FontMetrics& metrics) {
  if (!face_) {
    metrics = FontMetrics{};
    return;
  }
  // -1 means not measured yet. Storing 0 before the load makes a failure stick as 0, so it is not
  // tried again on later calls.
  if (spaceAdvance_ < 0) {
    spaceAdvance_ = 0;
    if (!FT_Load_Glyph(face_, FT_Get_Char_Index(face_, 32), loadFlags(FT_LOAD_NO_BITMAP)))
      spaceAdvance_ = static_cast<int>(face_->glyph->advance.x / 64);
  }
  const FT_Size_Metrics& size = face_->size->metrics;
  metrics.ascender = static_cast<int>(size.ascender / 64);
  // FreeType's descender is negative below the baseline; dividing by -64 makes it a positive
  // depth, so -256 becomes 4.
  metrics.descender = static_cast<int>(size.descender / -64);
  metrics.height = metrics.ascender + metrics.descender;
  metrics.spaceAdvance = spaceAdvance_;
  metrics.bearingY = static_cast<int>(face_->glyph->metrics.horiBearingY / 64);
  metrics.maxAdvance = static_cast<int>(size.max_advance / 64);
  // What the face's line height leaves over: height 20, ascender 15 and descender 4 give 1.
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
  // Must come before the glyph is loaded: the first call loads the space into the same slot and
  // would overwrite the rendered glyph.
  getMetrics(metrics);
  // A codepoint missing from the face gives index 0, the face's "missing glyph" box.
  if (FT_Load_Glyph(face_, FT_Get_Char_Index(face_, codepoint), loadFlags(FT_LOAD_RENDER)))
    return false;
  const FT_GlyphSlot slot = face_->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.rows = static_cast<int>(bitmap.rows);
  glyph.left = slot->bitmap_left;
  // Rows from the ascender line down to the bitmap's top: ascender 15 and bitmap_top 11 give 4.
  glyph.topOffset = metrics.ascender - slot->bitmap_top;
  glyph.bearingY = static_cast<int>(slot->metrics.horiBearingY / 64);
  // Keeps left + width + right equal to the advance: advance 10, left 1 and width 8 give 1. It is
  // negative when the glyph reaches past its advance.
  glyph.right = static_cast<int>(slot->advance.x / 64) - glyph.left - glyph.width;
  glyph.page = -1;
  glyph.bitmap.reset();
  // A glyph without pixels, such as a space, succeeds with a null bitmap and keeps its advance.
  if (glyph.width * glyph.rows != 0) {
    // Copied because the slot's pixels last only until the next load on this face.
    glyph.bitmap = CoverageOf(slot->library, bitmap);
    if (!glyph.bitmap) {
      // Drawn as an empty box of the same advance, so that the layout stays the same.
      glyph.right += glyph.width;
      // Cleared only after its value has moved into `right`: left 1, width 8, right 1 become 1, 0,
      // 9, still 10 in all.
      glyph.width = 0;
      glyph.rows = 0;
    }
  }
  return true;
}
