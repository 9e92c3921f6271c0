#ifndef GUI_PLAYER_GUI_CONSTANTS_H_
#define GUI_PLAYER_GUI_CONSTANTS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/color.h"

// A font to make with the text service: the bytes of an OpenType file in the program's data (never
// freed), the pixel size and the text service's flags (FontFlags).
struct FontDescription {
  std::string name;  // empty: the font comes from `data`
  const uint8_t* data = nullptr;
  size_t length = 0;
  int size = 0;
  int flags = 0;
};

// A PNG file in the program's data (never freed).
struct ImageBlob {
  const uint8_t* data = nullptr;
  size_t length = 0;
};

// A rectangle in the pixels of an atlas surface. Any negative member means "no image".
struct AtlasRegion {
  int x = -1;
  int y = -1;
  int w = -1;
  int h = -1;

  bool valid() const { return x >= 0 && y >= 0 && w >= 0 && h >= 0; }
  bool operator==(const AtlasRegion&) const = default;
};

// The skin catalogue: every colour, font and atlas the GUI draws with, by name. Each table is
// built on its first lookup. Names are compared byte for byte; an unknown name throws the plain
// text "bad" (a programming error, not caught).
// Threads: the tables are built without a lock, so lookups happen where widgets are made: on the
// GUI thread or under the GUI lock.
namespace PlayerGUIConstants {

Color getColor(std::string name);
FontDescription getFont(std::string name);
ImageBlob getSurface(std::string name);

}  // namespace PlayerGUIConstants

#endif  // GUI_PLAYER_GUI_CONSTANTS_H_
