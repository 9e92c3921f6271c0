#include "gui/painter.h"

#include "graphics/abstract_graphics_context.h"
#include "gui/atlas_regions.h"
#include "gui/player_gui.h"

namespace {

constexpr int kFrameOutset = 5;
constexpr Color kFocusMarkColor = 0x60ffffff;

}  // namespace

AbstractSurface* Painter::controls() {
  return gui_->surface("controls");
}

void Painter::drawPiece(AbstractGraphicsContext* graphics,
                        AbstractSurface* atlas,
                        int x,
                        int y,
                        int width,
                        int height,
                        const AtlasRegion& region,
                        bool stretchX,
                        bool stretchY) {
  // A fully transparent colour leaves the pixels as they are; the rasteriser need not visit them.
  if (width <= 0 || height <= 0 || (graphics->color() >> 24) == 0)
    return;
  const float insetX = stretchX ? 0.5f : 0.0f;
  const float insetY = stretchY ? 0.5f : 0.0f;
  const TextureRect texture = atlas->textureRect(
      static_cast<float>(region.x) + insetX, static_cast<float>(region.y) + insetY,
      static_cast<float>(region.w) - 2 * insetX, static_cast<float>(region.h) - 2 * insetY);
  graphics->drawQuad(atlas, x, y, width, height, texture, graphics->color());
}

void Painter::fillRect(AbstractGraphicsContext* graphics, const Rect& rect) {
  if (AbstractSurface* atlas = controls())
    drawPiece(graphics, atlas, rect.x, rect.y, rect.width, rect.height, kSolidPatch, true, true);
}

void Painter::drawOutline(AbstractGraphicsContext* graphics, const Rect& rect, int t, int g) {
  const int x = rect.x - g;
  const int y = rect.y - g;
  const int w = rect.width + 2 * g;
  const int h = rect.height + 2 * g;
  fillRect(graphics, Rect{x, y, w, t});
  fillRect(graphics, Rect{x, y + h, w, t});
  fillRect(graphics, Rect{x, y, t, h});
  fillRect(graphics, Rect{x + w, y, t, h + t});
}

void Painter::drawFrame(AbstractGraphicsContext* graphics,
                        const Rect& rect,
                        bool pressed,
                        bool hovered) {
  drawNineSlice(graphics, rect, kFramePieces, kFrameCorner, 14, pressed, hovered);
}

void Painter::drawBorderFrame(AbstractGraphicsContext* graphics,
                              const Rect& rect,
                              bool pressed,
                              bool hovered) {
  drawNineSlice(graphics, rect, kBorderFramePieces, kBorderFrameCorner, 34, pressed, hovered);
}

void Painter::drawFocusMark(AbstractGraphicsContext* graphics, const Rect& rect) {
  graphics->setColor(kFocusMarkColor);
  fillRect(graphics, rect);
}

void Painter::drawNineSlice(AbstractGraphicsContext* graphics,
                            Rect rect,
                            const FramePieces* pieces,
                            int corner,
                            int defaultSize,
                            bool pressed,
                            bool hovered) {
  AbstractSurface* atlas = controls();
  if (!atlas)
    return;
  if (rect.width == 0)
    rect.width = defaultSize;
  if (rect.height == 0)
    rect.height = defaultSize;
  const float s = 1.0f;
  const float o = static_cast<float>(kFrameOutset) * s;
  const float k = static_cast<float>(corner) * s;
  const float right = static_cast<float>(rect.x + rect.width);
  const float bottom = static_cast<float>(rect.y + rect.height);
  const int a = static_cast<int>(static_cast<float>(rect.x) - o);
  const int e = static_cast<int>(static_cast<float>(a) + k);
  const int g = static_cast<int>(right + o - k);
  const int c = static_cast<int>(right + o);
  const int b = static_cast<int>(static_cast<float>(rect.y) - o);
  const int f = static_cast<int>(static_cast<float>(b) + k);
  const int h = static_cast<int>(bottom + o - k);
  const int d = static_cast<int>(bottom + o);

  const FramePieces& set = pieces[pressed ? kFramePressed : hovered ? kFrameHovered : kFrameNormal];
  drawPiece(graphics, atlas, a, b, e - a, f - b, set.topLeft, false, false);
  drawPiece(graphics, atlas, e, b, g - e, f - b, set.top, true, false);
  drawPiece(graphics, atlas, g, b, c - g, f - b, set.topRight, false, false);
  drawPiece(graphics, atlas, a, f, e - a, h - f, set.left, false, true);
  drawPiece(graphics, atlas, e, f, g - e, h - f, set.centre, true, true);
  drawPiece(graphics, atlas, g, f, c - g, h - f, set.right, false, true);
  drawPiece(graphics, atlas, a, h, e - a, d - h, set.bottomLeft, false, false);
  drawPiece(graphics, atlas, e, h, g - e, d - h, set.bottom, true, false);
  drawPiece(graphics, atlas, g, h, c - g, d - h, set.bottomRight, false, false);
}
