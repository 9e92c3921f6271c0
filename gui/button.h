#ifndef GUI_BUTTON_H_
#define GUI_BUTTON_H_

#include <string>

#include "graphics/color.h"
#include "gui/button_common.h"
#include "gui/player_gui_constants.h"

class AbstractSurface;
class GraphicsFont;

// A button with a caption and an optional icon from an atlas. Drawn as the skin's frame tinted
// with its background, or flat: a filled rectangle with a one-pixel outline or a border frame.
// Focusable, 106 x 34 and running a GUICommandTask with its command id until a screen sets another
// task. Threads: as Widget.
class Button : public ButtonCommon {
 public:
  // A null font takes the root's "default".
  Button(WidgetParent parent, const std::string& text, int commandId, GraphicsFont* font);

  void draw(AbstractGraphicsContext* graphics) override;

  void setBackground(Color color) { background = backgroundHover = color; }
  void setBackgroundHover(Color color) { backgroundHover = color; }
  // The icon is drawn at its region's size times `scale`, `gap` pixels before the caption.
  void setIcon(AbstractSurface* surface, AtlasRegion region, float scale, int gap);

  std::string text;
  std::u32string codepoints;
  GraphicsFont* font;
  Color background;
  Color backgroundHover;
  Color textColor = 0xffffffff;
  Color textColorHover = 0xffffffff;
  Color borderColor = 0xffffffff;
  AbstractSurface* icon = nullptr;
  AtlasRegion iconRegion;
  float iconScale = 1.0f;
  int iconGap = 0;
  bool centreText = true;
  int textOffsetX = 0;
  int borderWidth = 0;
  bool flat = false;
  bool outlineKind = false;
};

#endif  // GUI_BUTTON_H_
