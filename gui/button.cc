/*
 * Builds and draws a captioned button with an optional icon, leaving press, hover and activation
 * to ButtonCommon. Drawing reads the state those handlers leave in pressed, hovered and enabled:
 * first the body, then icon and caption as one group, then the focus mark over the caption. Shapes
 * take the graphics context's current draw colour, so it has to be set before a step paints.
 */
#include "gui/button.h"

#include "graphics/abstract_graphics_context.h"
#include "graphics/graphics_font.h"
#include "graphics/utf8_to_codepoints.h"
#include "gui/player_gui.h"
#include "gui/player_gui_task.h"

namespace {

constexpr Color kDisabledText = 0xff7f7f7f;
constexpr Color kWhite = 0xffffffff;

}  // namespace

Button::Button(WidgetParent parent,
               const std::string& caption,
               int commandId,
               GraphicsFont* captionFont)
    : ButtonCommon(parent), text(caption), font(captionFont) {
  // draw() measures and paints codepoints, not text, so a later change of text shows only once
  // this conversion is repeated.
  codepoints = Utf8ToCodepoints(text);
  if (!font)
    font = gui->font("default");
  background = backgroundHover = PlayerGUIConstants::getColor("button-default");
  focusable = true;
  width = 106;
  height = 34;
  command = std::make_shared<GUICommandTask>(commandId);
}

void Button::setIcon(AbstractSurface* surface, AtlasRegion region, float scale, int gap) {
  icon = surface;
  iconRegion = region;
  iconScale = scale;
  iconGap = gap;
  dirty = true;
}

void Button::draw(AbstractGraphicsContext* graphics) {
  if (!gui)
    return;
  Painter& painter = gui->painter();
  graphics->setColor(hovered ? backgroundHover : background);
  if (!flat) {
    // `hovered` follows the root's hover exactly (enter and leave come from it).
    painter.drawFrame(graphics, rect(), pressed, hovered);
  } else {
    Rect body = rect();
    if (pressed) {
      ++body.x;
      ++body.y;
    }
    painter.fillRect(graphics, body);
    graphics->setColor(borderColor);
    if (outlineKind) {
      painter.drawOutline(graphics, body, borderWidth, 0);
    } else {
      painter.drawBorderFrame(graphics,
                              Rect{body.x - 1, body.y - 1, body.width + 2, body.height + 2},
                              pressed, hovered);
    }
  }

  int tw = 0;
  int th = 0;
  if (!graphics->measureText(codepoints, 0, -1, font, tw, th, 0))
    tw = th = 0;
  const bool hasIcon = icon && iconRegion.w >= 0 && iconRegion.h >= 0;
  const int iw = hasIcon ? static_cast<int>(static_cast<float>(iconRegion.w) * iconScale) : 0;
  const int gap = hasIcon ? iconGap : 0;
  // Icon, gap and caption are centred as one block: with width 106, iw 16, gap 4 and tw 40 it
  // starts at x + 23 and the caption at x + 43, which leaves 23 on the right. A failed measurement
  // counts as width 0.
  int cx = centreText ? x + (width - iw - gap - tw) / 2 : x;
  cx += textOffsetX;
  int cy = y + height / 2 - th / 2;
  // The content moves with the press. A button that is not clickable can still be pressed by key,
  // and its content then stays put.
  if (pressed && clickable) {
    ++cx;
    ++cy;
  }
  if (iw != 0) {
    graphics->setColor(kWhite);
    const float ih = static_cast<float>(iconRegion.h) * iconScale;
    const int iy = static_cast<int>(static_cast<float>(y + height / 2) - ih * 0.5f + 1.0f);
    icon->drawRegion(cx, iy, iw, static_cast<int>(ih), iconRegion.x, iconRegion.y, iconRegion.w,
                     iconRegion.h);
  }
  if (font && !codepoints.empty()) {
    graphics->setTextColor(enabled ? (hovered ? textColorHover : textColor) : kDisabledText);
    graphics->drawText(codepoints, 0, -1, font, cx + iw + gap, cy, 0, 0);
  }
  if (hasKeyboardFocus())
    painter.drawFocusMark(graphics, Rect{cx + iw + gap, cy, tw, th});
}
