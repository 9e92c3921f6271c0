#include "graphics/text_service_freetype.h"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>

#include "diagnostics/log_record.h"
#include "graphics/text_service_font_freetype.h"

namespace {

constexpr char kCreateFont[] = "TextServiceFreeType::createFont";

// The file and face index of the system font that fontconfig matches to `family` with the bold
// and italic flags; false when fontconfig has no match.
bool MatchSystemFont(const std::string& family, int flags, std::string& file, int& index) {
  if (!FcInit())
    return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, flags & kFontBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, flags & kFontItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool found = false;
  if (match) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
      file = reinterpret_cast<const char*>(path);
      index = 0;
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      found = true;
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace

TextServiceFreeType::TextServiceFreeType() {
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
  if (name.find(".ttf") != std::string::npos) {
    font = std::make_unique<TextServiceFontFreeType>(library_, name, size, dpi,
                                                     (flags & kFontAutoHint) != 0);
  } else {
    // A system font by family: its file's bytes are loaded into a buffer the font owns.
    std::string file;
    int index = 0;
    std::ifstream in;
    if (MatchSystemFont(name, flags, file, index))
      in.open(file, std::ios::binary);
    std::string bytes;
    if (in)
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
      LOG_ERROR(kCreateFont) << "font is not supported: " << name;
      return nullptr;
    }
    auto* data = new uint8_t[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), data);
    font = std::make_unique<TextServiceFontFreeType>(library_, data, bytes.size(), true, size, dpi,
                                                     (flags & kFontAutoHint) != 0, index);
  }
  if (!font->hasFace())
    return nullptr;
  return font;
}
