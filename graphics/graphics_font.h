#ifndef GRAPHICS_GRAPHICS_FONT_H_
#define GRAPHICS_GRAPHICS_FONT_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "graphics/abstract_surface.h"
#include "graphics/abstract_text_service.h"

class AbstractGraphicsContext;

// A font prepared for drawing at a display scale: a glyph cache and the 512 x 512 single-channel
// atlas pages the glyphs are packed into, each with a one-pixel empty border. Glyph lookups are
// safe from any thread (cache lock); placeGlyph and the pages belong to the thread of the OpenGL
// context.
class GraphicsFont {
 public:
  static constexpr int kPageSize = 512;

  GraphicsFont(std::shared_ptr<AbstractTextServiceFont> font, float scale);
  ~GraphicsFont();

  GraphicsFont(const GraphicsFont&) = delete;
  GraphicsFont& operator=(const GraphicsFont&) = delete;

  // The cached record of `codepoint`; its top offset is in logical pixels. The reference stays
  // valid for the font's life.
  const GlyphInfo& getGlyph(uint32_t codepoint);
  // Metrics with ascender, descender, their sum and the maximum advance in logical pixels.
  void getMetrics(FontMetrics& metrics);
  // Uploads the glyph's bitmap into the current page, opening a new page when it is full, and
  // frees the bitmap. Does nothing for a glyph without a bitmap. A glyph that cannot fit a page is
  // logged and stays unplaced.
  void placeGlyph(uint32_t codepoint, AbstractGraphicsContext* context);

  float scale() const { return scale_; }
  // Atlas page `index` (0-based), or null.
  AbstractSurface* page(int index) const;
  int pageCount() const;

 private:
  GlyphInfo& glyphLocked(uint32_t codepoint);
  bool openPage(AbstractGraphicsContext* context);

  std::shared_ptr<AbstractTextServiceFont> font_;
  AbstractSurface* currentPage_ = nullptr;
  int rowHeight_ = 0;
  int cursorX_ = 0;
  int cursorY_ = 0;
  std::vector<std::unique_ptr<AbstractSurface>> pages_;
  std::map<uint32_t, GlyphInfo> glyphs_;
  // A leaf lock (docs/threads.md).
  mutable std::mutex cacheLock_;
  float scale_;
};

#endif  // GRAPHICS_GRAPHICS_FONT_H_
