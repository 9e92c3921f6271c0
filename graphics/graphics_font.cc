/*
 * Caches glyph records and packs their bitmaps into atlas pages, row by row from the top left. A
 * glyph enters the cache through glyphLocked on its first lookup and gets its place in a page only
 * when placeGlyph is called. The packing cursor, the pages and the cache are all guarded by
 * cacheLock_, which the public methods take and the private ones expect to be held.
 */
#include "graphics/graphics_font.h"

#include <algorithm>

#include "diagnostics/log_record.h"
#include "graphics/abstract_graphics_context.h"
#include "graphics/image_descriptor.h"

GraphicsFont::GraphicsFont(std::shared_ptr<AbstractTextServiceFont> font, float scale)
    : font_(std::move(font)), scale_(scale) {}

GraphicsFont::~GraphicsFont() = default;

// The caller holds cacheLock_. Taking it here would deadlock, since the mutex is not recursive.
GlyphInfo& GraphicsFont::glyphLocked(uint32_t codepoint) {
  auto it = glyphs_.find(codepoint);
  if (it != glyphs_.end())
    return it->second;
  // std::map never moves its nodes, so this reference survives later insertions and getGlyph can
  // return it after releasing the lock.
  GlyphInfo& glyph = glyphs_[codepoint];
  font_->getGlyph(codepoint, glyph);
  // Converted once, when the glyph enters the cache: the cached value is in logical pixels.
  glyph.topOffset = static_cast<int>(static_cast<float>(glyph.topOffset) / scale_);
  glyph.scale = scale_;
  return glyph;
}

const GlyphInfo& GraphicsFont::getGlyph(uint32_t codepoint) {
  std::lock_guard<std::mutex> lock(cacheLock_);
  return glyphLocked(codepoint);
}

void GraphicsFont::getMetrics(FontMetrics& metrics) {
  std::lock_guard<std::mutex> lock(cacheLock_);
  font_->getMetrics(metrics);
  // The casts truncate towards zero: at scale 2 an ascender of 25 becomes 12.
  metrics.ascender = static_cast<int>(static_cast<float>(metrics.ascender) / scale_);
  metrics.descender = static_cast<int>(static_cast<float>(metrics.descender) / scale_);
  metrics.height = static_cast<int>(static_cast<float>(metrics.height) / scale_);
  metrics.maxAdvance = static_cast<int>(static_cast<float>(metrics.maxAdvance) / scale_);
}

AbstractSurface* GraphicsFont::page(int index) const {
  std::lock_guard<std::mutex> lock(cacheLock_);
  if (index < 0 || index >= static_cast<int>(pages_.size()))
    return nullptr;
  return pages_[index].get();
}

int GraphicsFont::pageCount() const {
  std::lock_guard<std::mutex> lock(cacheLock_);
  return static_cast<int>(pages_.size());
}

bool GraphicsFont::openPage(AbstractGraphicsContext* context) {
  std::unique_ptr<AbstractSurface> page = context->createSurface();
  // Failure leaves the page list, the current page and the cursor as they were.
  if (!page || !page->CreateSurface(SurfaceDescription{kSurfaceAlpha, kPageSize, kPageSize}))
    return false;
  // A new texture has undefined contents; zeroes make the borders around the glyphs truly empty.
  ImageDescriptor zeroes;
  zeroes.setup(kSurfaceAlpha, kPageSize, kPageSize, ImageDescriptor::kAllocateZeroed);
  page->upload(zeroes, 0, 0);
  pages_.push_back(std::move(page));
  currentPage_ = pages_.back().get();
  cursorX_ = 0;
  cursorY_ = 0;
  rowHeight_ = 0;
  return true;
}

void GraphicsFont::placeGlyph(uint32_t codepoint, AbstractGraphicsContext* context) {
  std::lock_guard<std::mutex> lock(cacheLock_);
  GlyphInfo& glyph = glyphLocked(codepoint);
  // Also true once a glyph is placed, because its bitmap is freed then, so repeated calls cost
  // only a lookup.
  if (!glyph.bitmap)
    return;
  const int width = glyph.bitmap->width;
  const int rows = glyph.bitmap->rows;
  if (width + 2 > kPageSize || rows + 2 > kPageSize) {
    // It would never fit a page, however many were opened.
    LOG_ERROR("GraphicsFont::placeGlyph") << "Glyph is larger than an atlas page: " << codepoint;
    glyph.bitmap.reset();
    return;
  }
  bool fits = false;
  if (currentPage_) {
    // At cursorX_ 480 a glyph 40 wide needs 480 + 42 = 522 > 512 and starts a new row. If the
    // tallest glyph of the old row has 20 rows, cursorY_ grows by 22.
    if (cursorX_ + width + 2 > kPageSize) {
      cursorX_ = 0;
      cursorY_ += rowHeight_ + 2;
      rowHeight_ = 0;
    }
    fits = cursorY_ + rows + 2 <= kPageSize;
  }
  if (!fits) {
    // The bitmap is kept on failure, so a later call can try again.
    if (!openPage(context))
      return;
  }
  ImageDescriptor image;
  ImagePlane& plane = image.planes[0];
  // Borrowed from the glyph: ownsData stays false, so the descriptor does not free these bytes.
  plane.data = glyph.bitmap->bytes.data();
  plane.bytesPerPixel = 1;
  plane.width = width;
  plane.height = rows;
  plane.validWidth = width;
  plane.validHeight = rows;
  currentPage_->upload(image, cursorX_ + 1, cursorY_ + 1);
  plane.data = nullptr;
  // The offset of 1 skips the border. A glyph 10 wide at cursor 0 covers columns 1 to 10, and the
  // next one starts at 13.
  glyph.atlasX = cursorX_ + 1;
  glyph.atlasY = cursorY_ + 1;
  cursorX_ += width + 2;
  rowHeight_ = std::max(rowHeight_, rows);
  glyph.bitmap.reset();
  glyph.page = static_cast<int>(pages_.size()) - 1;
}
