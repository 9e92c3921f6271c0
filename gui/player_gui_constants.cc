/*
 * Answers name lookups from three function-local maps. A public getter passes its map and the
 * matching builder to lookup(), which fills the map while it is still empty, then returns a copy
 * of the row found. Font and surface rows hold only pointers and lengths into the embedded data,
 * so nothing is decoded here; PlayerGUI makes the real fonts and textures from them and caches
 * those by name.
 */
#include "gui/player_gui_constants.h"

#include <map>
#include <stdexcept>
#include <utility>

#include "graphics/abstract_text_service.h"
#include "gui/embedded_assets.h"

namespace PlayerGUIConstants {
namespace {

// std::less<std::string> compares bytes, so names differing only in case are different names.
using ColorTable = std::map<std::string, Color>;
using FontTable = std::map<std::string, FontDescription>;
using SurfaceTable = std::map<std::string, ImageBlob>;

// Being a function-local static, the map is constructed on the first call, so static initializers
// elsewhere can already use it. It starts empty, which is what tells lookup() to build it.
ColorTable& colors() {
  static ColorTable table;
  return table;
}

FontTable& fonts() {
  static FontTable table;
  return table;
}

SurfaceTable& surfaces() {
  static SurfaceTable table;
  return table;
}

void buildColors(ColorTable& table) {
  // A copy row takes the value its source has in the table at that point.
  auto copy = [&table](const char* name, const char* source) { table[name] = table.at(source); };
  // Values read as 0xAABBGGRR: "red", 0xff0000ff, has alpha 0xff on top and red 0xff in the lowest
  // byte.
  table["transparent"] = 0x00000000;
  table["black"] = 0xff000000;
  table["white"] = 0xffffffff;
  // Alpha 0x7d is 125 of 255.
  table["white-125"] = 0x7dffffff;
  table["red"] = 0xff0000ff;
  table["yellow"] = 0xf00bacfb;
  table["cv"] = 0xffd4b916;
  // The source row must stand above its copy: at() throws std::out_of_range for a name not yet in
  // the table.
  copy("button-default", "cv");
  table["so-blue-active"] = 0xffb9a103;
  copy("so-blue-hover", "so-blue-active");
  table["so-blue-idle"] = 0xffd4b800;
  table["so-green-active"] = 0xff188c05;
  copy("so-green-hover", "so-green-active");
  table["so-green-idle"] = 0xff24b20d;
  table["so-red"] = 0xff3643f4;
  table["so-grey"] = 0xffa0a0a0;
  table["so-restart-enable"] = 0xff4a4a4a;
  table["so-restart-disable"] = 0xff9b9b9b;
  copy("so-white-active", "white");
  copy("so-white-hover", "white");
  table["so-white-idle"] = 0xd2ffffff;
  copy("so-none-active", "white");
  copy("so-none-hover", "white");
  table["so-none-idle"] = 0xd2ffffff;
  table["player-button-main-default"] = 0xb24f4737;
  table["player-button-main-hover"] = 0xff4f4737;
  table["player-button-secondary-default"] = 0xb2d4b800;
  table["player-button-secondary-hover"] = 0xffd4b800;
  table["player-button-green-default"] = 0xb224b20d;
  table["player-button-green-hover"] = 0xff24b20d;
  table["player-button-exit-default"] = 0xb23643f4;
  table["player-button-exit-hover"] = 0xff3643f4;
  table["player-slider"] = 0xffb7af8b;
  // Copies keep the source's alpha too: this one becomes 0xb2d4b800, alpha 178 of 255.
  copy("player-button-active-item", "player-button-secondary-default");
  copy("player-button-active-decoder", "player-button-green-default");
  copy("tutorial", "player-button-main-hover");
  table["plan-background"] = 0xe64f4737;
  table["plan-button"] = 0xd204a527;
  table["player-gamepad-button-default"] = 0xf0bbb5b0;
  table["player-gamepad-button-hover"] = 0xf0dad7d3;
  table["player-menu-red-button-default"] = 0xf0625ebf;
  table["player-menu-red-button-hover"] = 0xf0191dce;
  table["bottom-button-default"] = 0xffd4b916;
  table["bottom-button-hover"] = 0xf0948813;
  table["popupmenu-default"] = 0xef838383;
  table["popupmenu-hover"] = 0xffe9db81;
  table["popupmenu-text-default"] = 0xffffffff;
  table["popupmenu-text-disabled"] = 0xff000000;
  table["textedit-cursor"] = 0xffffffff;
  table["modal-panel-body-na"] = 0xff111111;
  table["modal-panel-header"] = 0xef312511;
  table["modal-panel-body"] = 0xbe111111;
  table["panel-body"] = 0xf24f4736;
  table["grey-out-player"] = 0x86080705;
  table["glimdeck-hover-icon"] = 0xffb54702;
}

void buildFonts(FontTable& table) {
  auto font = [](const uint8_t* data, size_t length, int size) {
    return FontDescription{std::string(), data, length, size, kFontAutoHint};
  };
  // Shares its bytes with "header" and differs only in size, 13 against 12.
  table["updater-bold"] = font(kEmbeddedBoldFont, kEmbeddedBoldFontSize, 13);
  table["header"] = font(kEmbeddedBoldFont, kEmbeddedBoldFontSize, 12);
  table["default"] = font(kEmbeddedRegularFont, kEmbeddedRegularFontSize, 12);
  table["small"] = font(kEmbeddedRegularFont, kEmbeddedRegularFontSize, 8);
}

void buildSurfaces(SurfaceTable& table) {
  table["controls"] = ImageBlob{kEmbeddedControlsAtlas, kEmbeddedControlsAtlasSize};
  table["updater"] = ImageBlob{kEmbeddedUpdaterAtlas, kEmbeddedUpdaterAtlasSize};
}

// An empty table means "not built yet", so a builder has to add at least one row or it would run
// again on each lookup. find() is used because operator[] would insert a default row for an
// unknown name instead of reporting it.
template <typename Table>
typename Table::mapped_type lookup(Table& table, void (*build)(Table&), const std::string& name) {
  if (table.empty())
    build(table);
  auto found = table.find(name);
  if (found == table.end())
    throw std::runtime_error("bad");
  return found->second;
}

}  // namespace

Color getColor(std::string name) {
  return lookup(colors(), buildColors, name);
}

FontDescription getFont(std::string name) {
  return lookup(fonts(), buildFonts, name);
}

ImageBlob getSurface(std::string name) {
  return lookup(surfaces(), buildSurfaces, name);
}

}  // namespace PlayerGUIConstants
