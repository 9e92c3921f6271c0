#ifndef GUI_TEXT_RENDER_BLOCK_H_
#define GUI_TEXT_RENDER_BLOCK_H_

#include "gui/render_block.h"
#include "gui/rich_text.h"

// A run of code points of a RichText in one of its styles, measured and drawn as one line of that
// style's font. The RichText must outlive the block.
class TextRenderBlock : public RenderBlock {
 public:
  TextRenderBlock(const RichText* rich, int first, int count, int styleKey)
      : rich(rich), first(first), count(count), styleKey(styleKey) {}

  bool measure(AbstractGraphicsContext* graphics, int& width, int& height) override;
  void draw(AbstractGraphicsContext* graphics, int originX, int originY, bool active) override;

  const TextStyle& style() const { return rich->style(styleKey); }

  const RichText* rich;
  int first;
  int count;
  int styleKey;
  bool hot = false;  // drawn as the link under the pointer
};

#endif  // GUI_TEXT_RENDER_BLOCK_H_
