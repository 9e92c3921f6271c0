#ifndef GUI_STATIC_H_
#define GUI_STATIC_H_

#include <string>
#include <vector>

#include "graphics/color.h"
#include "gui/rich_text.h"
#include "gui/text_render_block.h"
#include "gui/widget.h"

class GraphicsFont;

// A label: a RichText laid out into runs, on one line or wrapped at its width, aligned left, right
// or centred. Runs of a link style show an underline under the pointer and run their style's
// command when clicked. A link label (mode 1) is one link as a whole: focusable, with a hand
// cursor, underlined while hovered, activated by Space or Enter. Threads: as Widget.
class Static : public Widget {
 public:
  enum Mode : int { kPlain = 0, kLinkLabel = 1 };

  // `alignment`: 2 centre, 3 right, 4 left, anything else left; any value but 0 wraps. The text's
  // style 0 is (`color`, `font`, `mode`, `linkCommand`). A malformed style tag throws a
  // std::bad_cast and the label is not made.
  Static(WidgetParent parent,
         const std::string& text,
         int alignment,
         GraphicsFont* font,
         Color color,
         int mode,
         TaskPtr linkCommand);

  // Replaces the text by plain text in style 0's font and colour; the same text again does
  // nothing. A malformed style tag throws a std::bad_cast and keeps the old text.
  void setText(const std::string& text);
  // Measures again before the next frame.
  void markLayout();
  // Adds or replaces the style that the text's tags switch to.
  void setStyle(const TextStyle& style);

  bool layout(AbstractGraphicsContext* graphics) override;
  void draw(AbstractGraphicsContext* graphics) override;
  bool onMouseMove(int px, int py) override;
  bool onMouseDown(int button, int px, int py) override;
  bool onMouseUp(int button, int px, int py) override;
  void onMouseEnter() override;
  void onMouseLeave() override;
  bool onKeyDown(int key, int scancode, int mods) override;
  bool onKeyUp(int key, int scancode, int mods) override;

  bool wrap;
  RichText rich;
  std::vector<TextRenderBlock> blocks;
  TaskPtr linkCommand;
  int mode;
  bool pressed = false;
  bool hovered = false;
  int minWidth = 0;
  int minHeight = 0;
  int maxWidth = 0;
  int maxHeight = 0;
  std::string sourceText;
  std::string currentText;

 private:
  // Cuts the pieces into runs and places them on lines no wider than `available` (unlimited when
  // 0 or less); returns the widest line and the height of all lines.
  void layOut(AbstractGraphicsContext* graphics, int available, int& widest, int& totalHeight);
  // Shifts every line by the alignment within the label's width.
  void align();
  void setLinkUnder(int px, int py);
  bool isActivationKey(int key) const;
  bool hasKeyboardFocus() const;

  // Each line's first block index and width, from the last layout.
  std::vector<std::pair<size_t, int>> lines_;
};

#endif  // GUI_STATIC_H_
