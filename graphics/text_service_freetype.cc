/*
 * Opens fonts on one FreeType library handle, held for the life of the service. Both create
 * methods return null without a handle, build a font object and hand it out only if its face
 * opened. The faces belong to that library, so fonts must be destroyed before the service.
 */
#include "graphics/text_service_freetype.h"

#include "diagnostics/log_record.h"
#include "graphics/text_service_font_freetype.h"
#include "platform/system_font.h"

namespace {

constexpr char kCreateFont[] = "TextServiceFreeType::createFont";

}  // namespace

TextServiceFreeType::TextServiceFreeType() {
  // A constructor has no result to return, so a failed start is kept as a null handle that the
  // create methods test.
  if (FT_Init_FreeType(&library_))
    library_ = nullptr;
}

TextServiceFreeType::~TextServiceFreeType() {
  if (library_)
    FT_Done_FreeType(library_);
}

std::unique_ptr<AbstractTextServiceFont> TextServiceFreeType::createFontFromMemory(
    const uint8_t* data,
    size_t length,
    bool ownsData,
    int size,
    int dpi,
    int flags) {
  if (!library_)
    return nullptr;
  auto font = std::make_unique<TextServiceFontFreeType>(library_, data, length, ownsData, size, dpi,
                                                        (flags & kFontAutoHint) != 0);
  // Dropping the font here also deletes `data` when `ownsData` was set.
  if (!font->hasFace())
    return nullptr;
  return font;
}

std::unique_ptr<AbstractTextServiceFont> TextServiceFreeType::createFont(const std::string& name,
                                                                         int size,
                                                                         int dpi,
                                                                         int flags) {
  if (!library_)
    return nullptr;
  std::unique_ptr<TextServiceFontFreeType> font;
  // ".ttf" anywhere in the name makes it a file path; other names are looked up as families. The
  // bold and italic flags matter only for that lookup.
  if (name.find(".ttf") != std::string::npos) {
    font = std::make_unique<TextServiceFontFreeType>(library_, name, size, dpi,
                                                     (flags & kFontAutoHint) != 0);
  } else {
    // A system font by family: its file's bytes go into a buffer the font owns.
    platform::SystemFontData data;
    if (!platform::LoadSystemFont(name, size, (flags & kFontBold) != 0, (flags & kFontItalic) != 0,
                                  data)) {
      LOG_ERROR(kCreateFont) << "font is not supported: " << name;
      return nullptr;
    }
    // release() hands the buffer to the font, whose destructor deletes it, even if the face fails
    // to open. faceIndex picks the face within the file.
    font = std::make_unique<TextServiceFontFreeType>(library_, data.bytes.release(), data.size,
                                                     true, size, dpi, (flags & kFontAutoHint) != 0,
                                                     data.faceIndex);
  }
  if (!font->hasFace())
    return nullptr;
  return font;
}
