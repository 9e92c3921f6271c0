#include "gui/player_gui_constants.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "graphics/abstract_text_service.h"

namespace {

struct ColorCase {
  const char* name;
  Color value;
  uint8_t r, g, b, a;
};

// Rows written as the table gives them, in both forms, so that a value and its byte order are
// checked together: the copy rows, their sources and rows whose four bytes all differ.
const ColorCase kColorCases[] = {
    {"transparent", 0x00000000, 0, 0, 0, 0},
    {"white", 0xffffffff, 255, 255, 255, 255},
    {"white-125", 0x7dffffff, 255, 255, 255, 125},
    {"red", 0xff0000ff, 255, 0, 0, 255},
    {"yellow", 0xf00bacfb, 251, 172, 11, 240},
    {"cv", 0xffd4b916, 22, 185, 212, 255},
    {"button-default", 0xffd4b916, 22, 185, 212, 255},
    {"so-blue-hover", 0xffb9a103, 3, 161, 185, 255},
    {"so-green-hover", 0xff188c05, 5, 140, 24, 255},
    {"so-white-active", 0xffffffff, 255, 255, 255, 255},
    {"so-white-hover", 0xffffffff, 255, 255, 255, 255},
    {"so-none-active", 0xffffffff, 255, 255, 255, 255},
    {"so-none-hover", 0xffffffff, 255, 255, 255, 255},
    {"so-none-idle", 0xd2ffffff, 255, 255, 255, 210},
    {"player-button-active-item", 0xb2d4b800, 0, 184, 212, 178},
    {"player-button-active-decoder", 0xb224b20d, 13, 178, 36, 178},
    {"tutorial", 0xff4f4737, 55, 71, 79, 255},
    {"modal-panel-header", 0xef312511, 17, 37, 49, 239},
    {"grey-out-player", 0x86080705, 5, 7, 8, 134},
    {"glimdeck-hover-icon", 0xffb54702, 2, 71, 181, 255},
};

void PrintTo(const ColorCase& c, std::ostream* out) {
  *out << c.name;
}

class ColorRowTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorRowTest, HasItsValueAndBytes) {
  const ColorCase& c = GetParam();
  const Color color = PlayerGUIConstants::getColor(c.name);
  EXPECT_EQ(color, c.value);
  uint8_t bytes[4];
  std::memcpy(bytes, &color, sizeof bytes);
  EXPECT_EQ(bytes[0], c.r);
  EXPECT_EQ(bytes[1], c.g);
  EXPECT_EQ(bytes[2], c.b);
  EXPECT_EQ(bytes[3], c.a);
  EXPECT_EQ(color, MakeColor(c.r, c.g, c.b, c.a));
}

INSTANTIATE_TEST_SUITE_P(Rows,
                         ColorRowTest,
                         ::testing::ValuesIn(kColorCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (ch == '-')
                               ch = '_';
                           }
                           return name;
                         });

TEST(PlayerGUIConstantsTest, CopyRowsEqualTheirSources) {
  const std::pair<const char*, const char*> copies[] = {
      {"button-default", "cv"},
      {"so-blue-hover", "so-blue-active"},
      {"so-green-hover", "so-green-active"},
      {"so-white-active", "white"},
      {"so-white-hover", "white"},
      {"so-none-active", "white"},
      {"so-none-hover", "white"},
      {"player-button-active-item", "player-button-secondary-default"},
      {"player-button-active-decoder", "player-button-green-default"},
      {"tutorial", "player-button-main-hover"},
  };
  for (const auto& [copy, source] : copies)
    EXPECT_EQ(PlayerGUIConstants::getColor(copy), PlayerGUIConstants::getColor(source)) << copy;
}

TEST(PlayerGUIConstantsTest, FontsShareTheirFacesAndDifferInSize) {
  const FontDescription updaterBold = PlayerGUIConstants::getFont("updater-bold");
  const FontDescription header = PlayerGUIConstants::getFont("header");
  const FontDescription regular = PlayerGUIConstants::getFont("default");
  const FontDescription small = PlayerGUIConstants::getFont("small");
  EXPECT_EQ(header.data, updaterBold.data);
  EXPECT_EQ(header.length, updaterBold.length);
  EXPECT_EQ(updaterBold.size, 13);
  EXPECT_EQ(header.size, 12);
  EXPECT_EQ(small.data, regular.data);
  EXPECT_EQ(regular.size, 12);
  EXPECT_EQ(small.size, 8);
  EXPECT_NE(regular.data, updaterBold.data);
  for (const FontDescription* font : {&updaterBold, &header, &regular, &small}) {
    EXPECT_TRUE(font->name.empty());
    EXPECT_EQ(font->flags, kFontAutoHint);
    // OpenType with CFF outlines starts with "OTTO".
    ASSERT_GT(font->length, 4u);
    EXPECT_EQ(std::memcmp(font->data, "OTTO", 4), 0);
  }
}

TEST(PlayerGUIConstantsTest, SurfacesArePngBlobs) {
  for (const char* name : {"controls", "updater"}) {
    const ImageBlob blob = PlayerGUIConstants::getSurface(name);
    ASSERT_GT(blob.length, 8u) << name;
    EXPECT_EQ(std::memcmp(blob.data, "\x89PNG\r\n\x1a\n", 8), 0) << name;
  }
  EXPECT_NE(PlayerGUIConstants::getSurface("controls").data,
            PlayerGUIConstants::getSurface("updater").data);
}

// Names are compared byte for byte: another case, a stray space or an empty name is unknown.
TEST(PlayerGUIConstantsTest, UnknownNamesThrowBad) {
  auto expectBad = [](auto lookup, const std::string& name) {
    try {
      lookup(name);
      ADD_FAILURE() << "\"" << name << "\" was found";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "bad") << name;
    }
  };
  for (const char* name : {"White", "BUTTON-DEFAULT", "white ", "", "so-blue"})
    expectBad(PlayerGUIConstants::getColor, name);
  for (const char* name : {"Default", "updater_bold", "header "})
    expectBad(PlayerGUIConstants::getFont, name);
  for (const char* name : {"Controls", "updater.png", ""})
    expectBad(PlayerGUIConstants::getSurface, name);
}

}  // namespace
