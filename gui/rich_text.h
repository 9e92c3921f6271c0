#ifndef GUI_RICH_TEXT_H_
#define GUI_RICH_TEXT_H_

#include <map>
#include <string>
#include <vector>

#include "graphics/color.h"
#include "runtime/task_base.h"

class GraphicsFont;

// How a run of a label's text is drawn and what clicking it does.
struct TextStyle {
  enum Mode : int { kPlain = 0, kLink = 1 };

  int key = 0;
  Color color = 0xffffffff;
  GraphicsFont* font = nullptr;
  int mode = kPlain;
  TaskPtr command;  // run when a link of this style is clicked
};

// One word of a label's text in one style, with what followed it before the next word.
struct TextPiece {
  int first = 0;  // code-point index
  int count = 0;
  int style = 0;
  int spaces = 0;           // spaces and tabs after the word
  bool breakAfter = false;  // a newline followed the word
  bool endsLine = false;    // the word ends the text or a NUL follows it
};

// The text of a label with its styles. "<n>" in the text switches to style n, and the same tag
// again switches back to style 0; tags are not drawn. Style 0 always exists.
struct RichText {
  enum Alignment : int { kLeft = 1, kRight = 2, kCentre = 3, kLeftToo = 4 };

  // Decodes the UTF-8 text and cuts it into pieces. A tag that is empty, not a decimal integer
  // (an optional sign and digits) or not closed throws boost::bad_lexical_cast, a std::bad_cast
  // ("bad cast"), and leaves the text as it was.
  void setText(const std::string& utf8);
  // The style of this key; a key without a style draws as style 0.
  const TextStyle& style(int key) const;

  std::string text;
  std::u32string codepoints;
  std::map<int, TextStyle> styles;
  int alignment = kLeft;
  int hoveredStyle = -1;  // -1: none
  std::vector<TextPiece> pieces;
};

#endif  // GUI_RICH_TEXT_H_
