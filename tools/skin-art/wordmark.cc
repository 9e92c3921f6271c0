#include "tools/skin-art/wordmark.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/skin-art/emblem.h"
#include "tools/skin-art/shapes.h"

namespace {

// Letter size in pixels per em: capitals about 29 pixels tall in a 50-pixel box.
constexpr int kPixelSize = 40;
// Added to the font's own advances: wide, even spacing reads as a logo.
constexpr float kTracking = 0.13f;
// Diagonal pairs (V A, T A) come no nearer than straight ones at the font's spacing, and look loose
// once tracked; they are pulled in by this share of how much further apart they stand than the
// typical pair.
constexpr float kKernShare = 0.6f;
// The emblem is as tall as the capitals plus a little, and stands this far before them.
constexpr float kEmblemScale = 1.30f;
constexpr float kEmblemGap = 0.42f;

// One rendered letter: coverage rows and, per row of the capital height, where its ink starts and
// ends (relative to its own left edge; NAN for a row without ink).
struct Letter {
  int width = 0;
  int rows = 0;
  int top = 0;           // rows above the baseline
  int left = 0;          // from the pen position to the bitmap's left edge
  float advance = 0.0f;  // unhinted, in pixels
  std::vector<float> coverage;
  std::vector<float> inkLeft;
  std::vector<float> inkRight;
};

bool RenderLetter(FT_Face face, char32_t c, int capHeight, Letter& letter) {
  if (FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) != 0)
    return false;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  letter.width = static_cast<int>(bitmap.width);
  letter.rows = static_cast<int>(bitmap.rows);
  letter.top = face->glyph->bitmap_top;
  letter.left = face->glyph->bitmap_left;
  letter.advance = static_cast<float>(face->glyph->linearHoriAdvance) / 65536.0f;
  letter.coverage.resize(static_cast<size_t>(letter.width) * letter.rows);
  for (int y = 0; y < letter.rows; ++y) {
    for (int x = 0; x < letter.width; ++x)
      letter.coverage[static_cast<size_t>(y) * letter.width + x] =
          bitmap.buffer[y * bitmap.pitch + x] / 255.0f;
  }
  // Ink edges per row of the capital height, with sub-pixel precision from the coverage.
  letter.inkLeft.assign(static_cast<size_t>(capHeight), NAN);
  letter.inkRight.assign(static_cast<size_t>(capHeight), NAN);
  for (int row = 0; row < capHeight; ++row) {
    const int y = letter.top - capHeight + row;
    if (y < 0 || y >= letter.rows)
      continue;
    const float* line = &letter.coverage[static_cast<size_t>(y) * letter.width];
    for (int x = 0; x < letter.width; ++x) {
      if (line[x] > 0.0f) {
        letter.inkLeft[row] = static_cast<float>(x + 1) - line[x];
        break;
      }
    }
    for (int x = letter.width - 1; x >= 0; --x) {
      if (line[x] > 0.0f) {
        letter.inkRight[row] = static_cast<float>(x) + line[x];
        break;
      }
    }
  }
  return true;
}

// The narrowest white between `a` and `b`, over the rows where both have ink, when b's bitmap
// starts `offset` pixels right of a's.
float NearestGap(const Letter& a, const Letter& b, float offset) {
  float nearest = INFINITY;
  for (size_t row = 0; row < a.inkRight.size(); ++row) {
    if (!std::isnan(a.inkRight[row]) && !std::isnan(b.inkLeft[row]))
      nearest = std::min(nearest, offset + b.inkLeft[row] - a.inkRight[row]);
  }
  return nearest;
}

// Where each letter's bitmap starts, from the first's: the font's advances plus the tracking, with
// the loose pairs kerned.
std::vector<float> SpaceLetters(const std::vector<Letter>& letters, float em) {
  std::vector<float> lefts{0.0f};
  std::vector<float> gaps;
  for (size_t i = 1; i < letters.size(); ++i) {
    const Letter& a = letters[i - 1];
    const Letter& b = letters[i];
    lefts.push_back(lefts.back() - static_cast<float>(a.left) + a.advance + kTracking * em +
                    static_cast<float>(b.left));
    gaps.push_back(NearestGap(a, b, lefts[i] - lefts[i - 1]));
  }
  if (gaps.empty())
    return lefts;
  std::vector<float> sorted = gaps;
  std::sort(sorted.begin(), sorted.end());
  const float typical = sorted[sorted.size() / 2];
  float shift = 0.0f;
  for (size_t i = 1; i < letters.size(); ++i) {
    shift += kKernShare * std::max(0.0f, gaps[i - 1] - typical);
    lefts[i] -= shift;
  }
  return lefts;
}

}  // namespace

bool DrawWordmark(Canvas& canvas,
                  int x,
                  int y,
                  int w,
                  int h,
                  const std::string& text,
                  const std::string& fontPath) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontPath.c_str(), 0, &face) != 0 ||
      FT_Set_Pixel_Sizes(face, 0, kPixelSize) != 0) {
    std::fprintf(stderr, "%s: FreeType cannot open the font at %d px\n", fontPath.c_str(),
                 kPixelSize);
    if (library)
      FT_Done_FreeType(library);
    return false;
  }
  // The capital height is the height of the "H".
  Letter probe;
  bool ok = RenderLetter(face, U'H', 0, probe);
  const int capHeight = probe.top;
  std::vector<Letter> letters(text.size());
  for (size_t i = 0; ok && i < text.size(); ++i)
    ok = RenderLetter(face, static_cast<unsigned char>(text[i]), capHeight, letters[i]);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (!ok || letters.empty()) {
    std::fprintf(stderr, "%s: cannot render \"%s\"\n", fontPath.c_str(), text.c_str());
    return false;
  }

  const float em = static_cast<float>(kPixelSize);
  const std::vector<float> lefts = SpaceLetters(letters, em);
  const float textWidth = lefts.back() + static_cast<float>(letters.back().width);
  const float emblemSize = static_cast<float>(capHeight) * kEmblemScale;
  const float totalWidth = emblemSize + kEmblemGap * em + textWidth;

  // Centred in the box: the capitals' middle on the box's middle line.
  const float startX = static_cast<float>(x) + (static_cast<float>(w) - totalWidth) / 2.0f;
  const float baseline =
      std::round(static_cast<float>(y) + static_cast<float>(h + capHeight) / 2.0f);
  const float middleY = baseline - static_cast<float>(capHeight) / 2.0f;

  const Rgba white{1, 1, 1, 1};
  const float emblemX = startX + emblemSize / 2.0f;
  const float stroke = emblemSize * 0.16f;
  canvas.fill(
      x, y, w, h,
      [&](float px, float py) {
        return Inside(EmblemDistance(px, py, emblemX, middleY, emblemSize, stroke));
      },
      white, 16);

  // Each letter lands at a fractional position; its coverage is resampled bilinearly onto the
  // canvas's pixels so the spacing keeps its sub-pixel precision.
  const float textX = startX + emblemSize + kEmblemGap * em;
  for (size_t i = 0; i < letters.size(); ++i) {
    const Letter& letter = letters[i];
    const float left = textX + lefts[i];
    const float top = baseline - static_cast<float>(letter.top);
    auto sample = [&letter](int lx, int ly) {
      if (lx < 0 || ly < 0 || lx >= letter.width || ly >= letter.rows)
        return 0.0f;
      return letter.coverage[static_cast<size_t>(ly) * letter.width + lx];
    };
    const int x0 = static_cast<int>(std::floor(left)) - 1;
    const int y0 = static_cast<int>(std::floor(top)) - 1;
    const float fx = left - std::floor(left);
    const float fy = top - std::floor(top);
    for (int py = y0; py <= y0 + letter.rows + 1; ++py) {
      for (int px = x0; px <= x0 + letter.width + 1; ++px) {
        // Pixel px covers letter columns px - left .. + 1: interpolate between the two it spans.
        const int lx = px - x0 - 1;
        const int ly = py - y0 - 1;
        const float value = (1 - fx) * (1 - fy) * sample(lx, ly) +
                            fx * (1 - fy) * sample(lx - 1, ly) +
                            (1 - fx) * fy * sample(lx, ly - 1) + fx * fy * sample(lx - 1, ly - 1);
        if (px >= x && py >= y && px < x + w && py < y + h)
          canvas.blend(px, py, white, value);
      }
    }
  }
  return true;
}
