// Text layout of AbstractGraphicsContext: words, lines, wrapping, centring and justification, and
// the drawing of glyphs from a GraphicsFont's atlas pages.

#include <algorithm>
#include <map>

#include "graphics/abstract_graphics_context.h"
#include "graphics/graphics_font.h"

namespace {

constexpr int kNoLimit = 999999999;
constexpr uint32_t kSpace = 32;

// A small nonzero step that truncation made 0 keeps its direction.
int AtLeastOne(int whole, float scaled) {
  const int step = static_cast<int>(scaled);
  if (step == 0 && whole != 0)
    return whole > 0 ? 1 : -1;
  return step;
}

}  // namespace

struct AbstractGraphicsContext::Word {
  int first;
  int end;
  int width;
  int trailing;
};

std::vector<AbstractGraphicsContext::Word> AbstractGraphicsContext::splitWords(
    const std::u32string& text,
    int first,
    int count,
    GraphicsFont* font) {
  std::vector<Word> words;
  const int size = static_cast<int>(text.size());
  first = std::clamp(first, 0, size);
  const int end = count < 0 ? size : std::min(size, first + count);
  const float scale = font->scale();
  int i = first;
  while (i < end) {
    Word word{i, i, 0, 0};
    int sumScaled = 0;
    int sumAdvance = 0;
    while (i < end && text[i] != kSpace) {
      const GlyphInfo& glyph = font->getGlyph(text[i]);
      const int advance = glyph.right + glyph.width + glyph.left;
      sumScaled += static_cast<int>(static_cast<float>(advance) / scale);
      sumAdvance += advance;
      ++i;
    }
    word.end = i;
    const int total = static_cast<int>(static_cast<float>(sumAdvance) / scale);
    word.width = sumScaled + (total - sumScaled) / 2;
    while (i < end && text[i] == kSpace) {
      const GlyphInfo& space = font->getGlyph(kSpace);
      word.trailing +=
          static_cast<int>(static_cast<float>(space.right + space.width + space.left) / scale);
      ++i;
    }
    words.push_back(word);
  }
  return words;
}

bool AbstractGraphicsContext::measureText(const std::u32string& text,
                                          int first,
                                          int count,
                                          GraphicsFont* font,
                                          int& width,
                                          int& height,
                                          int wrap) {
  if (text.empty() || count == 0 || !font)
    return false;
  FontMetrics metrics;
  font->getMetrics(metrics);
  const int wrapWidth = wrap == 1 ? width : kNoLimit;
  int lineX = 0;
  int widest = 0;
  height = 0;
  for (const Word& word : splitWords(text, first, count, font)) {
    if (wrapWidth < lineX + word.width) {
      lineX = 0;
      height += metrics.ascender + metrics.descender + metrics.lineGap;
    }
    widest = std::max(widest, lineX + word.width);
    lineX += word.width + word.trailing;
  }
  if (lineX > 0)
    height += metrics.ascender + metrics.descender;
  width = widest;
  return true;
}

bool AbstractGraphicsContext::drawText(const std::u32string& text,
                                       int first,
                                       int count,
                                       GraphicsFont* font,
                                       int x,
                                       int y,
                                       int width,
                                       int mode) {
  if (text.empty() || count == 0 || !font)
    return false;
  FontMetrics metrics;
  font->getMetrics(metrics);
  const int limit = mode == kTextSingleLine ? kNoLimit : x + width;
  const int lineStep = metrics.lineGap + metrics.descender + metrics.ascender;

  std::vector<Word> line;
  int e = x;
  int lineY = y;
  auto lineStart = [&] { return mode == kTextCentered ? x + (limit - e) / 2 : x; };
  for (const Word& word : splitWords(text, first, count, font)) {
    if (limit < e + word.width) {
      float extra = 0.0f;
      if (mode == kTextJustified && line.size() > 1)
        extra = static_cast<float>(limit - e) / static_cast<float>(line.size() - 1);
      drawLine(text, line, lineStart(), lineY, font, extra);
      line.clear();
      lineY += lineStep;
      e = x;
    }
    e += (line.empty() ? 0 : line.back().trailing) + word.width;
    line.push_back(word);
  }
  if (!line.empty())
    drawLine(text, line, lineStart(), lineY, font, 0.0f);
  return true;
}

void AbstractGraphicsContext::drawLine(const std::u32string& text,
                                       const std::vector<Word>& words,
                                       int x,
                                       int y,
                                       GraphicsFont* font,
                                       float extraGap) {
  const float scale = font->scale();
  int cx = x;
  float carry = 0.0f;
  for (const Word& word : words) {
    int baseline = 0;
    if (scale != 1.0f) {
      // The most frequent baseline of the word's glyphs, ties to the smallest, so that one odd
      // glyph does not shift the others after rounding.
      std::map<int, int> votes;
      for (int i = word.first; i < word.end; ++i) {
        const GlyphInfo& glyph = font->getGlyph(text[i]);
        ++votes[static_cast<int>(static_cast<float>(glyph.topOffset + y) * scale +
                                 static_cast<float>(glyph.bearingY))];
      }
      int best = 0;
      for (const auto& [value, n] : votes) {
        if (n > best) {
          best = n;
          baseline = value;
        }
      }
    }
    for (int i = word.first; i < word.end; ++i) {
      const GlyphInfo* glyph = &font->getGlyph(text[i]);
      if (glyph->bitmap || glyph->page < 0)
        font->placeGlyph(text[i], this);
      const int leftStep = AtLeastOne(glyph->left, static_cast<float>(glyph->left) / scale);
      drawGlyph(*glyph, font, cx + leftStep, y, baseline);
      const int rest = glyph->right + glyph->width;
      cx += leftStep + AtLeastOne(rest, static_cast<float>(rest) / scale);
    }
    const float gap = extraGap + carry;
    const int whole = static_cast<int>(gap + 0.5f);
    carry = gap - static_cast<float>(whole);
    cx += word.trailing + whole;
  }
}

void AbstractGraphicsContext::drawGlyph(const GlyphInfo& glyph,
                                        GraphicsFont* font,
                                        int x,
                                        int y,
                                        int& baseline) {
  AbstractSurface* page = font->page(glyph.page);
  if (glyph.page < 0 || !page)
    return;
  const float scale = font->scale();
  const int windowX = static_cast<int>(static_cast<float>(x) * scale);
  int windowY = static_cast<int>(static_cast<float>(y + glyph.topOffset) * scale);
  if (baseline != 0)
    windowY = baseline - glyph.bearingY;
  else
    baseline = windowY + glyph.bearingY;
  // In window pixels (scale 1) and the text colour. The context's own scale and draw colour stay
  // untouched: the main thread reads the scale for pointer positions while this thread draws.
  const TextureRect rect =
      page->textureRect(static_cast<float>(glyph.atlasX), static_cast<float>(glyph.atlasY),
                        static_cast<float>(glyph.width), static_cast<float>(glyph.rows));
  addQuad(page, windowX, windowY, glyph.width, glyph.rows, rect, textColor_, 0.0f, 1.0f);
}
