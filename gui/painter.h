#ifndef GUI_PAINTER_H_
#define GUI_PAINTER_H_

#include "gui/rect.h"

class AbstractGraphicsContext;
class AbstractSurface;
class PlayerGUI;
struct AtlasRegion;
struct FramePieces;

// The drawing aid of a GUI root: fills, outlines, button frames and the keyboard-focus mark, all
// drawn from the "controls" atlas in the graphics context's current draw colour (the pieces are
// white, so the colour tints them). Without that atlas it draws nothing. Render thread.
class Painter {
 public:
  explicit Painter(PlayerGUI* gui) : gui_(gui) {}

  // Fills the window pixels between the rectangle's edges, each rounded to the nearest window pixel
  // edge, so that fills and outlines meet without a gap or an overlap at any scale.
  void fillRect(AbstractGraphicsContext* graphics, const Rect& rect);
  // Strips of thickness t around the rectangle grown by gap g on every side: the top and left
  // strips inside the grown rectangle, the bottom and right strips just outside it. Each strip is
  // t times the scale window pixels thick, at least one, on the edges fillRect uses.
  void drawOutline(AbstractGraphicsContext* graphics, const Rect& rect, int t, int g);
  // The button frame (corners 10), drawn 5 pixels outside the rectangle; a width or height of 0
  // counts as 14.
  void drawFrame(AbstractGraphicsContext* graphics, const Rect& rect, bool pressed, bool hovered);
  // The border frame (corners 20), likewise; a width or height of 0 counts as 34.
  void drawBorderFrame(AbstractGraphicsContext* graphics,
                       const Rect& rect,
                       bool pressed,
                       bool hovered);
  // Sets the draw colour to translucent white and fills the rectangle with it.
  void drawFocusMark(AbstractGraphicsContext* graphics, const Rect& rect);

 private:
  AbstractSurface* controls();
  void drawNineSlice(AbstractGraphicsContext* graphics,
                     Rect rect,
                     const FramePieces* pieces,
                     int corner,
                     int defaultSize,
                     bool pressed,
                     bool hovered);
  // The solid patch stretched over a rectangle of window pixels.
  void fillPixels(AbstractGraphicsContext* graphics, const Rect& pixels);
  // Draws `region` over the logical rectangle. Along an axis that stretches the region, sampling
  // stays half a texel inside it, so that filtering never blends in the transparent pixels around
  // the piece.
  void drawPiece(AbstractGraphicsContext* graphics,
                 AbstractSurface* atlas,
                 int x,
                 int y,
                 int width,
                 int height,
                 const AtlasRegion& region,
                 bool stretchX,
                 bool stretchY);

  PlayerGUI* gui_;
};

#endif  // GUI_PAINTER_H_
