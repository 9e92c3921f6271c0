/*
 * Finds a font file through fontconfig and reads it whole into memory. MatchSystemFont turns the
 * family and style into a file path and face index, and LoadSystemFont then loads that file. The
 * caller's `font` is written only after the file has been read, so a failed match or an unreadable
 * file leaves it as it was.
 */
#include "platform/system_font.h"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace platform {

namespace {

// The file and face index of the system font that fontconfig matches to `family` with the bold
// and italic flags; false when fontconfig has no match.
bool MatchSystemFont(const std::string& family,
                     bool bold,
                     bool italic,
                     std::string& file,
                     int& index) {
  if (!FcInit())
    return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Both substitutions must come before FcFontMatch: they apply the configuration's rules, such as
  // family aliases, and fill in what the pattern leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool found = false;
  if (match) {
    FcChar8* path = nullptr;
    // `path` points into `match`, so it is copied to `file` before the pattern is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
      file = reinterpret_cast<const char*>(path);
      // Stays 0, the first face, when the match carries no index.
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

bool LoadSystemFont(const std::string& family,
                    int /*height*/,
                    bool bold,
                    bool italic,
                    SystemFontData& font) {
  std::string file;
  int index = 0;
  if (!MatchSystemFont(family, bold, italic, file, index))
    return false;
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return false;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  if (bytes.empty())
    return false;
  font.bytes = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), font.bytes.get());
  font.size = bytes.size();
  font.faceIndex = index;
  return true;
}

}  // namespace platform
