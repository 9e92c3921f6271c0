// The system font by family (platform/system_font.h) and the collection face lookup it uses on
// Windows, without a window.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/text_service_freetype.h"
#include "platform/font_collection.h"
#include "platform/system_font.h"
#include "tests/support/log_capture.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Big-endian writers for the synthetic font files below.
void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, static_cast<uint16_t>(value >> 16));
  Put16(out, static_cast<uint16_t>(value));
}

// A table directory with one 'name' table at `nameOffset`: what GDI hands out as the start of a
// collection member's data.
std::vector<uint8_t> Directory(uint32_t nameOffset) {
  std::vector<uint8_t> out;
  Put32(out, 0x00010000);  // TrueType outlines
  Put16(out, 1);           // one table
  Put16(out, 16);
  Put16(out, 0);
  Put16(out, 0);
  out.insert(out.end(), {'n', 'a', 'm', 'e'});
  Put32(out, 0);  // checksum
  Put32(out, nameOffset);
  Put32(out, 8);
  return out;
}

// A collection header naming `faces` faces at `offsets`, followed by `directories`.
std::vector<uint8_t> Collection(const char tag[4],
                                uint32_t faces,
                                const std::vector<uint32_t>& offsets,
                                const std::vector<std::vector<uint8_t>>& directories) {
  std::vector<uint8_t> out(tag, tag + 4);
  Put32(out, 0x00010000);
  Put32(out, faces);
  for (uint32_t offset : offsets)
    Put32(out, offset);
  for (const auto& directory : directories)
    out.insert(out.end(), directory.begin(), directory.end());
  return out;
}

const std::vector<uint8_t> kFirst = Directory(100);
const std::vector<uint8_t> kSecond = Directory(200);
// Header 12 bytes plus two offsets; the directories follow one another.
constexpr uint32_t kFirstAt = 20;
const uint32_t kSecondAt = kFirstAt + static_cast<uint32_t>(kFirst.size());

struct CollectionCase {
  const char* name;
  std::vector<uint8_t> collection;
  std::vector<uint8_t> directory;
  int expected;
};

void PrintTo(const CollectionCase& c, std::ostream* out) {
  *out << c.name;
}

class FindCollectionFaceTest : public ::testing::TestWithParam<CollectionCase> {};

TEST_P(FindCollectionFaceTest, NamesTheFaceWithThatDirectory) {
  const CollectionCase& c = GetParam();
  EXPECT_EQ(platform::FindCollectionFace(c.collection.data(), c.collection.size(),
                                         c.directory.data(), c.directory.size()),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    FindCollectionFaceTest,
    ::testing::Values(
        CollectionCase{"first", Collection("ttcf", 2, {kFirstAt, kSecondAt}, {kFirst, kSecond}),
                       kFirst, 0},
        CollectionCase{"second", Collection("ttcf", 2, {kFirstAt, kSecondAt}, {kFirst, kSecond}),
                       kSecond, 1},
        CollectionCase{"absent", Collection("ttcf", 2, {kFirstAt, kSecondAt}, {kFirst, kFirst}),
                       kSecond, -1},
        CollectionCase{"not_a_collection",
                       Collection("OTTO", 2, {kFirstAt, kSecondAt}, {kFirst, kSecond}), kFirst, -1},
        // A face count beyond the data must not read offsets past the end.
        CollectionCase{"face_count_too_large",
                       Collection("ttcf", 0x40000000, {kFirstAt, kSecondAt}, {kFirst, kSecond}),
                       kFirst, -1},
        // The second face's directory would run past the end of the file.
        CollectionCase{"cut_short", Collection("ttcf", 2, {kFirstAt, kSecondAt}, {kFirst}), kSecond,
                       -1},
        CollectionCase{"offset_past_the_end",
                       Collection("ttcf", 2, {kFirstAt, 0xFFFFFFF0u}, {kFirst, kSecond}), kSecond,
                       -1},
        CollectionCase{"empty_directory",
                       Collection("ttcf", 2, {kFirstAt, kSecondAt}, {kFirst, kSecond}),
                       {},
                       -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontTableDirectorySizeTest, CountsTheTableRecords) {
  const std::vector<uint8_t> one = Directory(100);
  EXPECT_EQ(platform::FontTableDirectorySize(one.data(), one.size()), 12u + 16u);
  EXPECT_EQ(platform::FontTableDirectorySize(one.data(), 12), 12u + 16u);
  EXPECT_EQ(platform::FontTableDirectorySize(one.data(), 11), 0u);
  EXPECT_EQ(platform::FontTableDirectorySize(nullptr, 12), 0u);
}

constexpr char kFamily[] = "DejaVu Sans";

// Whether the system's font matching can give `family` itself rather than a substitute.
bool SystemHasFamily(const std::string& family) {
#ifdef _WIN32
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  const std::wstring wide(family.begin(), family.end());
  wcsncpy(wanted.lfFaceName, wide.c_str(), LF_FACESIZE - 1);
  bool found = false;
  const HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(
      dc, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
        *reinterpret_cast<bool*>(found) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
#else
  // fonts-dejavu-core, which the other text tests need too.
  return family == kFamily &&
         std::ifstream("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").good();
#endif
}

// Opens the loaded bytes with FreeType, as the text service does.
class SystemFontTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library_), 0); }
  void TearDown() override {
    if (face_)
      FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }

  // Loads `family` and opens it; the face is kept until the test ends.
  void open(const std::string& family, bool bold, bool italic) {
    if (face_) {
      FT_Done_Face(face_);
      face_ = nullptr;
    }
    ASSERT_TRUE(platform::LoadSystemFont(family, 16, bold, italic, font_)) << family;
    ASSERT_NE(font_.bytes, nullptr);
    ASSERT_GT(font_.size, 0u);
    ASSERT_EQ(FT_New_Memory_Face(library_, font_.bytes.get(), static_cast<FT_Long>(font_.size),
                                 font_.faceIndex, &face_),
              0);
  }

  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  platform::SystemFontData font_;
};

struct StyleCase {
  const char* name;
  bool bold;
  bool italic;
};

class SystemFontStyleTest : public SystemFontTest,
                            public ::testing::WithParamInterface<StyleCase> {};

TEST_P(SystemFontStyleTest, GivesTheFamilysFaceOfThatStyle) {
  if (!SystemHasFamily(kFamily))
    GTEST_SKIP() << kFamily << " is not installed (under Wine it comes from the host's fonts)";
  const StyleCase& c = GetParam();
  open(kFamily, c.bold, c.italic);
  EXPECT_STREQ(face_->family_name, kFamily);
  // The family has all four faces, so none is synthesised from another.
  EXPECT_EQ((face_->style_flags & FT_STYLE_FLAG_BOLD) != 0, c.bold) << face_->style_name;
  EXPECT_EQ((face_->style_flags & FT_STYLE_FLAG_ITALIC) != 0, c.italic) << face_->style_name;
}

INSTANTIATE_TEST_SUITE_P(Styles,
                         SystemFontStyleTest,
                         ::testing::Values(StyleCase{"regular", false, false},
                                           StyleCase{"bold", true, false},
                                           StyleCase{"italic", false, true},
                                           StyleCase{"bold_italic", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Font matching substitutes an unknown family, fontconfig and GDI alike: the program gets the
// system's fallback font rather than no text.
TEST_F(SystemFontTest, AnUnknownFamilyGetsTheFallbackFont) {
  const std::string unknown = "Corvanta No Such Family";
  open(unknown, false, false);
  ASSERT_NE(face_->family_name, nullptr);
  EXPECT_NE(face_->family_name, unknown);
  EXPECT_GT(face_->num_glyphs, 1);
}

#ifdef _WIN32
// The one family GDI is never asked for: text that is not UTF-8 cannot be a face name.
TEST(SystemFontTextServiceTest, AFamilyThatIsNotUtf8IsNotSupported) {
  LogCapture log;
  TextServiceFreeType service;
  EXPECT_EQ(service.createFont("Deja\xff Sans", 12, 96, 0), nullptr);
  EXPECT_EQ(log.messagesOf("TextServiceFreeType::createFont"),
            (std::vector<std::string>{"font is not supported: Deja\xff Sans"}));
}
#endif

}  // namespace
