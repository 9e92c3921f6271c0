// Text layout of AbstractGraphicsContext: words, lines, wrapping, centring and justification, and
// the drawing of glyphs from a GraphicsFont's atlas pages.

#include <algorithm>
#include <cmath>
#include <map>

#include "graphics/abstract_graphics_context.h"
#include "graphics/graphics_font.h"

namespace {

constexpr int kNoLimit = 999999999;
constexpr uint32_t kSpace = 32;

// How far a glyph moves the pen, in window pixels: fonts are rendered at the display's DPI, so
// their metrics are window pixels already. Within a word the pen moves in window pixels: steps
// rounded to logical pixels one by one would space the letters unevenly at scales such as 1.25.
int Advance(const GlyphInfo& glyph) {
  return glyph.left + glyph.width + glyph.right;
}

// A word's width in logical pixels: its window pixels, rounded up, so that a word drawn from a
// logical position never reaches into the next run placed at its measured end.
int LogicalWidth(int pixels, float scale) {
  return static_cast<int>(std::ceil(static_cast<float>(pixels) / scale - 0.001f));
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
    int pixels = 0;
    while (i < end && text[i] != kSpace) {
      pixels += Advance(font->getGlyph(text[i]));
      ++i;
    }
    word.end = i;
    word.width = LogicalWidth(pixels, scale);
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

std::vector<AbstractGraphicsContext::Line> AbstractGraphicsContext::breakLines(
    const std::vector<Word>& words,
    int wrapWidth) {
  // A word starts a new line when it would end past the wrap width, counting the spaces that
  // separate it from the word before. A first word wider than the width leaves an empty first
  // line, as it always has.
  std::vector<Line> lines;
  Line line{0, 0, 0};
  int lineX = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const Word& word = words[i];
    if (wrapWidth < lineX + word.width) {
      lines.push_back(line);
      line = Line{i, i, 0};
      lineX = 0;
    }
    line.endWord = i + 1;
    line.width = lineX + word.width;
    lineX += word.width + word.trailing;
  }
  if (lineX > 0 || line.endWord > line.firstWord)
    lines.push_back(line);
  return lines;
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
  const std::vector<Line> lines = breakLines(splitWords(text, first, count, font), wrapWidth);
  int widest = 0;
  height = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    widest = std::max(widest, lines[i].width);
    height += metrics.ascender + metrics.descender;
    if (i + 1 < lines.size())
      height += metrics.lineGap;
  }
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
  const std::vector<Word> words = splitWords(text, first, count, font);
  const std::vector<Line> lines = breakLines(words, limit - x);
  int lineY = y;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    const std::vector<Word> lineWords(words.begin() + static_cast<std::ptrdiff_t>(line.firstWord),
                                      words.begin() + static_cast<std::ptrdiff_t>(line.endWord));
    const bool last = i + 1 == lines.size();
    const int freeSpace = limit - (x + line.width);
    float extra = 0.0f;
    if (mode == kTextJustified && !last && lineWords.size() > 1)
      extra = static_cast<float>(freeSpace) / static_cast<float>(lineWords.size() - 1);
    const int start = mode == kTextCentered ? x + freeSpace / 2 : x;
    drawLine(text, lineWords, start, lineY, font, extra);
    lineY += lineStep;
  }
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
    int pen = static_cast<int>(static_cast<float>(cx) * scale);
    for (int i = word.first; i < word.end; ++i) {
      const GlyphInfo* glyph = &font->getGlyph(text[i]);
      if (glyph->bitmap || glyph->page < 0)
        font->placeGlyph(text[i], this);
      drawGlyph(*glyph, font, pen + glyph->left, y, baseline);
      pen += Advance(*glyph);
    }
    const float gap = extraGap + carry;
    const int whole = static_cast<int>(gap + 0.5f);
    carry = gap - static_cast<float>(whole);
    cx += word.width + word.trailing + whole;
  }
}

void AbstractGraphicsContext::drawGlyph(const GlyphInfo& glyph,
                                        GraphicsFont* font,
                                        int windowX,
                                        int y,
                                        int& baseline) {
  AbstractSurface* page = font->page(glyph.page);
  if (glyph.page < 0 || !page)
    return;
  const float scale = font->scale();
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
