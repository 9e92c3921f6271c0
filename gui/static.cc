/*
 * Lays out and draws a text label and runs the links in it. Changing the text or a style only
 * marks the layout as pending; layout then measures the pieces, builds one or more blocks from
 * each and aligns the lines. Drawing and hit testing work on those blocks, which point at rich and
 * index its code points, so they must be rebuilt when the text changes. Pointer moves pick
 * linkCommand from the block under the pointer, a press needs that command and takes the capture,
 * and the release runs it.
 */
#include "gui/static.h"

#include <algorithm>

#include "graphics/abstract_graphics_context.h"
#include "graphics/graphics_font.h"
#include "gui/player_gui.h"

namespace {

constexpr int kKeySpace = 32;
constexpr int kKeyEnter = 257;

// The constructor's numbers differ from RichText's: 2 means centre here but right there, so a
// value must be mapped before it is stored.
int RichAlignment(int alignment) {
  switch (alignment) {
    case 2:
      return RichText::kCentre;
    case 3:
      return RichText::kRight;
    case 4:
      return RichText::kLeftToo;
    default:
      return RichText::kLeft;
  }
}

struct LineMetrics {
  int ascent = 0;
  int descent = 0;
  int gap = 0;
};

// Without a font all metrics stay 0, so such a run adds no height to its line.
LineMetrics MetricsOf(GraphicsFont* font) {
  LineMetrics line;
  if (!font)
    return line;
  FontMetrics metrics;
  font->getMetrics(metrics);
  line.ascent = metrics.ascender;
  line.descent = metrics.descender;
  line.gap = metrics.lineGap;
  return line;
}

// What `spaces` spaces advance in this font, as the text layout counts them.
int SpaceWidth(GraphicsFont* font, int spaces) {
  if (!font || spaces == 0)
    return 0;
  const GlyphInfo& space = font->getGlyph(U' ');
  // One space is cut to whole pixels before multiplying: an advance of 9 at scale 2 gives 4, so
  // three spaces take 12, not 13.
  return spaces * static_cast<int>(static_cast<float>(space.right + space.width + space.left) /
                                   font->scale());
}

}  // namespace

Static::Static(WidgetParent parent,
               const std::string& text,
               int alignment,
               GraphicsFont* font,
               Color color,
               int labelMode,
               TaskPtr command)
    : Widget(parent), wrap(alignment != 0), mode(labelMode), sourceText(text) {
  rich.alignment = RichAlignment(alignment);
  // Link mode is 1 in both Mode enums, so the untagged text of a link label becomes a link
  // carrying the command.
  rich.styles[0] = TextStyle{0, color, font, mode, std::move(command)};
  rich.setText(text);
  focusable = mode == kLinkLabel;
  layoutPending = true;
}

void Static::setText(const std::string& text) {
  if (text == currentText)
    return;
  // Built aside so that a malformed tag throws before any member changes. Only style 0 is carried
  // over, without its command; other styles have to be set again with setStyle.
  RichText fresh;
  fresh.alignment = rich.alignment;
  const TextStyle& old = rich.style(0);
  fresh.styles[0] = TextStyle{0, old.color, old.font, TextStyle::kPlain, nullptr};
  fresh.setText(text);
  currentText = text;
  blocks.clear();
  lines_.clear();
  linkCommand.reset();
  rich = std::move(fresh);
  markLayout();
}

void Static::markLayout() {
  layoutPending = true;
  dirty = true;
}

void Static::setStyle(const TextStyle& style) {
  rich.styles[style.key] = style;
  markLayout();
}

// Works in two passes: the first fills blocks in reading order and notes the line of each, the
// second sets positions once the largest ascent of a line is known. With 100 available, a word of
// 60 with spacing 5 followed by a word of 40 would reach 105, so the second word starts a new
// line.
void Static::layOut(AbstractGraphicsContext* graphics,
                    int available,
                    int& widest,
                    int& totalHeight) {
  blocks.clear();
  lines_.clear();
  const bool limited = wrap && available > 0;
  std::vector<std::vector<size_t>> lines(1);
  int lineX = 0;
  auto endLine = [&] {
    lines.emplace_back();
    lineX = 0;
  };
  auto measure = [&](int first, int count, GraphicsFont* font) {
    int w = 0;
    int h = 0;
    graphics->measureText(rich.codepoints, first, count, font, w, h, 0);
    return w;
  };
  auto place = [&](int first, int count, int styleKey, int spacing) {
    TextRenderBlock block(&rich, first, count, styleKey);
    GraphicsFont* font = block.style().font;
    const LineMetrics metrics = MetricsOf(font);
    int w = 0;
    int h = 0;
    block.measure(graphics, w, h);
    // The height comes from the font rather than the measured text, so runs in one font are
    // equally high whatever letters they hold.
    block.setSize(w, metrics.ascent + metrics.descent);
    block.ascent = metrics.ascent;
    block.spacing = spacing;
    lines.back().push_back(blocks.size());
    blocks.push_back(block);
    lineX += w + spacing;
  };

  for (const TextPiece& piece : rich.pieces) {
    GraphicsFont* font = rich.style(piece.style).font;
    const int spacing = SpaceWidth(font, piece.spaces);
    const int w = measure(piece.first, piece.count, font);
    if (limited && w > available) {
      // Too wide for any line: cut it where the current line overflows, the rest going on.
      int start = piece.first;
      const int end = piece.first + piece.count;
      // With 100 available, 70 used and code points 10 wide, a word of 12 puts 3 on the current
      // line and the other 9 on the next. Only the last part carries the word's spacing.
      while (start < end) {
        // An empty line takes at least one code point even if that is too wide; otherwise the loop
        // would never advance.
        int fits = lineX == 0 ? start + 1 : start;
        for (int k = start + 1; k <= end; ++k) {
          if (lineX + measure(start, k - start, font) > available)
            break;
          fits = k;
        }
        if (fits == start) {
          endLine();
          continue;
        }
        place(start, fits - start, piece.style, fits == end ? spacing : 0);
        start = fits;
        if (start < end)
          endLine();
      }
    } else {
      if (limited && lineX > 0 && lineX + w > available)
        endLine();
      place(piece.first, piece.count, piece.style, spacing);
    }
    TextRenderBlock& last = blocks.back();
    last.breakAfter = piece.breakAfter;
    last.endsLine = piece.endsLine;
    // Several newlines after a word make one break, since a piece keeps only a flag. Without
    // wrapping, newlines are ignored and everything stays on one line.
    if (wrap && (piece.breakAfter || piece.endsLine))
      endLine();
  }
  // The final word ends its line and leaves an empty one behind. It has to go, because the loop
  // below calls front() on each line.
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();

  widest = 0;
  totalHeight = 0;
  for (size_t l = 0; l < lines.size(); ++l) {
    LineMetrics line;
    int lineWidth = 0;
    for (size_t index : lines[l]) {
      const TextRenderBlock& block = blocks[index];
      const LineMetrics metrics = MetricsOf(block.style().font);
      line.ascent = std::max(line.ascent, metrics.ascent);
      line.descent = std::max(line.descent, metrics.descent);
      line.gap = std::max(line.gap, metrics.gap);
    }
    for (size_t k = 0; k < lines[l].size(); ++k) {
      TextRenderBlock& block = blocks[lines[l][k]];
      block.x = lineWidth;
      // Puts all runs of a line on one baseline: beside an ascent of 20, a run with ascent 12
      // starts 8 pixels lower.
      block.y = totalHeight + line.ascent - block.ascent;
      lineWidth += block.width;
      // Spacing after the last run is left out of the line's width, so trailing spaces do not
      // shift right-aligned or centred text.
      if (k + 1 < lines[l].size())
        lineWidth += block.spacing;
    }
    lines_.emplace_back(lines[l].front(), lineWidth);
    widest = std::max(widest, lineWidth);
    totalHeight += line.ascent + line.descent;
    if (l + 1 < lines.size())
      totalHeight += line.gap;
  }
}

// Adds to the positions layOut has set, so it may run only once after each layOut. For a line of
// 70 in a width of 100, right alignment shifts by 30 and centring by 15.
void Static::align() {
  for (size_t l = 0; l < lines_.size(); ++l) {
    const size_t first = lines_[l].first;
    // Blocks are stored line by line, so a line runs up to the first block of the next.
    const size_t end = l + 1 < lines_.size() ? lines_[l + 1].first : blocks.size();
    const int freeSpace = width - lines_[l].second;
    int shift = 0;
    if (rich.alignment == RichText::kRight)
      shift = freeSpace;
    else if (rich.alignment == RichText::kCentre)
      shift = freeSpace / 2;
    for (size_t i = first; i < end; ++i)
      blocks[i].x += shift;
  }
}

bool Static::layout(AbstractGraphicsContext* graphics) {
  if (!layoutPending)
    return true;
  int widest = 0;
  int totalHeight = 0;
  if (wrap) {
    // maxWidth takes precedence over the current width as the wrapping limit. With neither set,
    // lines break only at newlines and the label takes the width of the widest.
    const int available = maxWidth != 0 ? maxWidth : width;
    layOut(graphics, available, widest, totalHeight);
    if (maxWidth != 0 || available <= 0) {
      width = widest;
      layOut(graphics, widest, widest, totalHeight);
    }
    height = totalHeight;
  } else {
    layOut(graphics, 0, widest, totalHeight);
    width = widest;
    height = totalHeight;
  }
  if (maxWidth != 0 && width > maxWidth)
    width = maxWidth;
  if (maxHeight != 0 && height > maxHeight)
    height = maxHeight;
  // The minimums come last and so win over smaller maximums. Alignment has to follow, as it uses
  // the final width.
  width = std::max(width, minWidth);
  height = std::max(height, minHeight);
  align();
  layoutPending = false;
  dirty = true;
  return true;
}

bool Static::hasKeyboardFocus() const {
  return gui && gui->focus() == this && gui->focusByKeyboard();
}

void Static::draw(AbstractGraphicsContext* graphics) {
  if (!gui)
    return;
  Painter& painter = gui->painter();
  const int ox = x + (pressed ? 1 : 0);
  const int oy = y + (pressed ? 1 : 0);
  if (hovered && !blocks.empty()) {
    graphics->setColor(rich.style(0).color);
    painter.fillRect(graphics, Rect{ox, oy + height - 1, width, 1});
  }
  for (TextRenderBlock& block : blocks) {
    const TextStyle& style = block.style();
    if (mode != kLinkLabel && block.hot) {
      // Under the baseline, clear of most descenders' ink at the skin's sizes.
      graphics->setColor(style.color);
      painter.fillRect(graphics,
                       Rect{ox + block.x, oy + block.y + block.ascent + 2, block.width, 1});
    }
    const bool greyed = !enabled && (mode == kLinkLabel || block.hot);
    block.draw(graphics, ox, oy, !greyed);
  }
  if (focusable && hasKeyboardFocus())
    painter.drawFocusMark(graphics, rect());
}

void Static::setLinkUnder(int px, int py) {
  int key = -1;
  TaskPtr command;
  // The first block containing the pointer decides, even when its style is plain.
  for (const TextRenderBlock& block : blocks) {
    const int bx = x + block.x;
    const int by = y + block.y;
    if (px < bx || py < by || px >= bx + block.width || py >= by + block.height)
      continue;
    const TextStyle& style = block.style();
    if (style.mode == TextStyle::kLink) {
      key = block.styleKey;
      command = style.command;
    }
    break;
  }
  if (key >= 0) {
    rich.hoveredStyle = key;
    linkCommand = command;
    cursor = kCursorHand;
  } else {
    linkCommand.reset();
    cursor = mode == kLinkLabel && hovered ? kCursorHand : kCursorArrow;
  }
  // Matching by command lights every run of a link together, including the parts of one wrapped
  // over several lines.
  for (TextRenderBlock& block : blocks)
    block.hot = linkCommand && block.style().command == linkCommand;
}

bool Static::onMouseMove(int px, int py) {
  dirty = true;
  // While captured, the pressed look follows the pointer: leaving the label before the release
  // cancels the click, and coming back restores it.
  if (gui && gui->isCaptured(this))
    pressed = hitTest(px, py);
  setLinkUnder(px, py);
  return static_cast<bool>(linkCommand);
}

bool Static::onMouseDown(int button, int /*px*/, int /*py*/) {
  if (button != kMouseLeft || !gui || gui->isCaptured(this) || !linkCommand)
    return false;
  pressed = true;
  dirty = true;
  gui->setCapture(this);
  return true;
}

bool Static::onMouseUp(int button, int /*px*/, int /*py*/) {
  if (button != kMouseLeft || !gui || !gui->isCaptured(this))
    return false;
  const bool wasPressed = pressed;
  // Copied first, so the task to run no longer depends on linkCommand once the capture is
  // released.
  const TaskPtr command = linkCommand;
  pressed = false;
  dirty = true;
  gui->setCapture(nullptr);
  if (wasPressed) {
    cursor = kCursorArrow;
    gui->runTask(command);
  }
  return true;
}

void Static::onMouseEnter() {
  if (mode == kLinkLabel) {
    cursor = kCursorHand;
    hovered = true;
  }
  dirty = true;
}

void Static::onMouseLeave() {
  cursor = kCursorArrow;
  rich.hoveredStyle = -1;
  if (mode == kLinkLabel)
    hovered = false;
  // A link stays lit only while the pointer is over it.
  if (!(gui && gui->isCaptured(this))) {
    linkCommand.reset();
    for (TextRenderBlock& block : blocks)
      block.hot = false;
  }
  dirty = true;
}

bool Static::isActivationKey(int key) const {
  return gui && gui->focus() == this && enabled && (key == kKeySpace || key == kKeyEnter);
}

bool Static::onKeyDown(int key, int /*scancode*/, int /*mods*/) {
  if (!isActivationKey(key))
    return false;
  pressed = true;
  dirty = true;
  return true;
}

bool Static::onKeyUp(int key, int /*scancode*/, int /*mods*/) {
  if (!isActivationKey(key))
    return false;
  pressed = false;
  dirty = true;
  // A key has no pointer position to find a link with, so the first word's style supplies the
  // command.
  if (!rich.pieces.empty())
    linkCommand = rich.style(rich.pieces.front().style).command;
  gui->runTask(linkCommand);
  return true;
}
