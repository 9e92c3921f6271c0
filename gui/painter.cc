/*
 * Draws the GUI's basic shapes as textured quads from one atlas, tinted by the context's current
 * draw colour, which callers set first. Fills and outlines are worked out in window pixels and end
 * in fillPixels; frames are cut into nine pieces in logical coordinates and end in drawPiece. Both
 * ends skip empty areas and fully transparent colours.
 */
#include "gui/painter.h"

#include <algorithm>

#include "graphics/abstract_graphics_context.h"
#include "gui/atlas_regions.h"
#include "gui/player_gui.h"

namespace {

constexpr int kFrameOutset = 5;
constexpr Color kFocusMarkColor = 0x60ffffff;

}  // namespace

// Looked up by name on each call, so the painter keeps no atlas pointer of its own; on null the
// callers draw nothing.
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
  // A stretched 4-texel side starting at 131 is sampled from 131.5 over 3 texels, between the
  // centres of its outer texels. A side that is not stretched uses its whole region.
  const float insetX = stretchX ? 0.5f : 0.0f;
  const float insetY = stretchY ? 0.5f : 0.0f;
  const TextureRect texture = atlas->textureRect(
      static_cast<float>(region.x) + insetX, static_cast<float>(region.y) + insetY,
      static_cast<float>(region.w) - 2 * insetX, static_cast<float>(region.h) - 2 * insetY);
  graphics->drawQuad(atlas, x, y, width, height, texture, graphics->color());
}

void Painter::fillPixels(AbstractGraphicsContext* graphics, const Rect& pixels) {
  AbstractSurface* atlas = controls();
  if (!atlas || pixels.width <= 0 || pixels.height <= 0 || (graphics->color() >> 24) == 0)
    return;
  // Stretched: sampling stays half a texel inside the patch.
  const TextureRect texture = atlas->textureRect(
      static_cast<float>(kSolidPatch.x) + 0.5f, static_cast<float>(kSolidPatch.y) + 0.5f,
      static_cast<float>(kSolidPatch.w) - 1.0f, static_cast<float>(kSolidPatch.h) - 1.0f);
  // These coordinates are already window pixels, hence drawPixelQuad and not the drawQuad that
  // takes logical ones.
  graphics->drawPixelQuad(atlas, pixels.x, pixels.y, pixels.width, pixels.height, texture,
                          graphics->color());
}

void Painter::fillRect(AbstractGraphicsContext* graphics, const Rect& rect) {
  // The size is the difference of two rounded edges, not a rounded width. At scale 1.25 a
  // rectangle from 1 to 3 covers pixels 1 to 4, and a neighbour that begins at 3 begins at pixel 4
  // too, so the two meet.
  const int left = graphics->pixelEdge(rect.x);
  const int top = graphics->pixelEdge(rect.y);
  fillPixels(graphics, Rect{left, top, graphics->pixelEdge(rect.x + rect.width) - left,
                            graphics->pixelEdge(rect.y + rect.height) - top});
}

void Painter::drawOutline(AbstractGraphicsContext* graphics, const Rect& rect, int t, int g) {
  if (t <= 0)
    return;
  // The edges of the grown rectangle on window pixels, and strips of whole window pixels: at a
  // scale such as 1.25 a strip of one logical pixel would cover one or two rows, depending on
  // where it falls.
  const int thickness = std::max(1, static_cast<int>(static_cast<float>(t) * graphics->scale()));
  const int left = graphics->pixelEdge(rect.x - g);
  const int top = graphics->pixelEdge(rect.y - g);
  const int right = graphics->pixelEdge(rect.x + rect.width + g);
  const int bottom = graphics->pixelEdge(rect.y + rect.height + g);
  fillPixels(graphics, Rect{left, top, right - left, thickness});
  fillPixels(graphics, Rect{left, bottom, right - left, thickness});
  fillPixels(graphics, Rect{left, top, thickness, bottom - top});
  // Runs on by one thickness to close the bottom right corner, which the bottom strip stops short
  // of. At scale 1, a 10 x 10 rectangle with t 1 and g 0 thus gets an outline 11 x 11 overall.
  fillPixels(graphics, Rect{right, top, thickness, bottom - top + thickness});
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
  // With the default size the middle column or row comes out at 4, the centre piece's own size: 14
  // + 2 * 5 - 2 * 10 for the button frame, 34 + 2 * 5 - 2 * 20 for the border frame.
  if (rect.width == 0)
    rect.width = defaultSize;
  if (rect.height == 0)
    rect.height = defaultSize;
  // a, e, g and c are the column edges, b, f, h and d the row edges. For a rectangle at 100, 50 of
  // 106 x 34 with corner 10 they are 95, 105, 201, 211 and 45, 55, 79, 89. With s at 1 the values
  // are whole, so the casts lose nothing.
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

  // A press takes precedence over hover.
  const FramePieces& set = pieces[pressed ? kFramePressed : hovered ? kFrameHovered : kFrameNormal];
  // Neighbouring pieces share their edges, so they meet without a gap. When the rectangle is too
  // small for two corners (under 10 for the button frame, under 30 for the border frame), the
  // middle size turns negative, drawPiece skips those pieces and the corners overlap.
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
