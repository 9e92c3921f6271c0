/*
 * Checks the named look-ups of colours, fonts and surfaces against values spelled out here.
 * Colours go through a table with one parameterised test per row, which compares the packed value,
 * its bytes in memory and the result of MakeColor. Fonts and surfaces are compared by blob
 * pointer, which shows which names share data, and by the signature their bytes start with. The
 * last test feeds near-miss names to the three look-ups and expects an exception. The tests share
 * no mutable state, so they can run in any order.
 */
#include "gui/player_gui_constants.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "graphics/abstract_text_service.h"

namespace {

// States one colour twice: packed in value, and as channels with red in the lowest byte and alpha
// in the highest. For "yellow", 0xf00bacfb splits into fb = 251 red, ac = 172 green, 0b = 11 blue
// and f0 = 240 alpha. A new row needs both forms to agree.
struct ColorCase {
  const char* name;
  Color value;
  uint8_t r, g, b, a;
};

// Rows written as the table gives them, in both forms, so that a value and its byte order are
// checked together: the copy rows, their sources and rows whose four bytes all differ.
const ColorCase kColorCases[] = {
    {.name = "transparent", .value = 0x00000000, .r = 0, .g = 0, .b = 0, .a = 0},
    {.name = "white", .value = 0xffffffff, .r = 255, .g = 255, .b = 255, .a = 255},
    {.name = "white-125", .value = 0x7dffffff, .r = 255, .g = 255, .b = 255, .a = 125},
    {.name = "red", .value = 0xff0000ff, .r = 255, .g = 0, .b = 0, .a = 255},
    {.name = "yellow", .value = 0xf00bacfb, .r = 251, .g = 172, .b = 11, .a = 240},
    {.name = "cv", .value = 0xffd4b916, .r = 22, .g = 185, .b = 212, .a = 255},
    {.name = "button-default", .value = 0xffd4b916, .r = 22, .g = 185, .b = 212, .a = 255},
    {.name = "so-blue-hover", .value = 0xffb9a103, .r = 3, .g = 161, .b = 185, .a = 255},
    {.name = "so-green-hover", .value = 0xff188c05, .r = 5, .g = 140, .b = 24, .a = 255},
    {.name = "so-white-active", .value = 0xffffffff, .r = 255, .g = 255, .b = 255, .a = 255},
    {.name = "so-white-hover", .value = 0xffffffff, .r = 255, .g = 255, .b = 255, .a = 255},
    {.name = "so-none-active", .value = 0xffffffff, .r = 255, .g = 255, .b = 255, .a = 255},
    {.name = "so-none-hover", .value = 0xffffffff, .r = 255, .g = 255, .b = 255, .a = 255},
    {.name = "so-none-idle", .value = 0xd2ffffff, .r = 255, .g = 255, .b = 255, .a = 210},
    {.name = "player-button-active-item",
     .value = 0xb2d4b800,
     .r = 0,
     .g = 184,
     .b = 212,
     .a = 178},
    {.name = "player-button-active-decoder",
     .value = 0xb224b20d,
     .r = 13,
     .g = 178,
     .b = 36,
     .a = 178},
    {.name = "tutorial", .value = 0xff4f4737, .r = 55, .g = 71, .b = 79, .a = 255},
    {.name = "modal-panel-header", .value = 0xef312511, .r = 17, .g = 37, .b = 49, .a = 239},
    {.name = "grey-out-player", .value = 0x86080705, .r = 5, .g = 7, .b = 8, .a = 134},
    {.name = "glimdeck-hover-icon", .value = 0xffb54702, .r = 2, .g = 71, .b = 181, .a = 255},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ColorCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const ColorCase& c, std::ostream* out) {
  *out << c.name;
}

class ColorRowTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorRowTest, HasItsValueAndBytes) {
  const ColorCase& c = GetParam();
  const Color color = PlayerGUIConstants::getColor(c.name);
  EXPECT_EQ(color, c.value);
  uint8_t bytes[4];
  // Copying the object shows its order in memory, which shifts and masks would hide. On a
  // little-endian machine 0x7dffffff is stored as ff ff ff 7d, so alpha comes last.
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
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "white-125" becomes "white_125". Names must also stay
                           // unique after the replacement.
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
  // Both sides are looked up, so changing a source without its copy fails here. It also covers
  // sources with no row of their own, such as "so-blue-active".
  for (const auto& [copy, source] : copies)
    EXPECT_EQ(PlayerGUIConstants::getColor(copy), PlayerGUIConstants::getColor(source)) << copy;
}

TEST(PlayerGUIConstantsTest, FontsShareTheirFacesAndDifferInSize) {
  const FontDescription updaterBold = PlayerGUIConstants::getFont("updater-bold");
  const FontDescription header = PlayerGUIConstants::getFont("header");
  const FontDescription regular = PlayerGUIConstants::getFont("default");
  const FontDescription small = PlayerGUIConstants::getFont("small");
  // Equal pointers mean that both names use the same blob, not two blobs with equal contents.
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
    // The fatal length check before this ends the test on a shorter blob, so the comparison stays
    // within the data.
    EXPECT_EQ(std::memcmp(font->data, "OTTO", 4), 0);
  }
}

TEST(PlayerGUIConstantsTest, SurfacesArePngBlobs) {
  for (const char* name : {"controls", "updater"}) {
    const ImageBlob blob = PlayerGUIConstants::getSurface(name);
    ASSERT_GT(blob.length, 8u) << name;
    // Eight bytes are compared by count because the blob is binary, not a terminated string. The
    // hex escape ends at P, which is not a hex digit.
    EXPECT_EQ(std::memcmp(blob.data, "\x89PNG\r\n\x1a\n", 8), 0) << name;
  }
  EXPECT_NE(PlayerGUIConstants::getSurface("controls").data,
            PlayerGUIConstants::getSurface("updater").data);
}

// Names are compared byte for byte: another case, a stray space or an empty name is unknown.
TEST(PlayerGUIConstantsTest, UnknownNamesThrowBad) {
  // Generic because the three look-ups return different types. A name that is found records a
  // non-fatal failure, so the remaining names are still tried.
  auto expectBad = [](auto lookup, const std::string& name) {
    try {
      lookup(name);
      ADD_FAILURE() << "\"" << name << "\" was found";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "bad") << name;
    }
  };
  // "so-blue" is the beginning of real names such as "so-blue-hover", so matching by prefix would
  // be caught.
  for (const char* name : {"White", "BUTTON-DEFAULT", "white ", "", "so-blue"})
    expectBad(PlayerGUIConstants::getColor, name);
  for (const char* name : {"Default", "updater_bold", "header "})
    expectBad(PlayerGUIConstants::getFont, name);
  for (const char* name : {"Controls", "updater.png", ""})
    expectBad(PlayerGUIConstants::getSurface, name);
}

}  // namespace
