/*
 * Measures and draws one run by passing its code-point range and the font of its current style to
 * the graphics context.
 */
#include "gui/text_render_block.h"

#include "graphics/abstract_graphics_context.h"

namespace {

constexpr Color kInactiveText = 0xff7f7f7f;

}  // namespace

bool TextRenderBlock::measure(AbstractGraphicsContext* graphics, int& width, int& height) {
  // These are the parameters, not the block's own size, which changes only through setSize.
  width = 0;
  height = 0;
  return graphics->measureText(rich->codepoints, first, count, style().font, width, height, 0);
}

void TextRenderBlock::draw(AbstractGraphicsContext* graphics,
                           int originX,
                           int originY,
                           bool active) {
  const TextStyle& s = style();
  if (!s.font)
    return;
  // Inactive text loses its style's colour but keeps its font.
  graphics->setTextColor(active ? s.color : kInactiveText);
  graphics->drawText(rich->codepoints, first, count, s.font, originX + x, originY + y, 0,
                     AbstractGraphicsContext::kTextSingleLine);
}
