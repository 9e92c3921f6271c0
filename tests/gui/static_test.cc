// Labels: splitting by style tags and whitespace, wrapping, alignment, links, bad tags. The box
// font makes every character 10 wide and a space 4, lines 15 tall with a gap of 2.

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "gui/static.h"
#include "tests/gui/gui_fixture.h"

namespace {

// One stretch of text as the layout placed it: a word, or a part of one where a tag or the width
// cut it. Positions count from the label's top left corner, not the window's.
struct Run {
  std::string text;
  int x;
  int y;
  int width;
  bool operator==(const Run&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Run; without it a failed comparison would print the struct as raw bytes.
void PrintTo(const Run& r, std::ostream* out) {
  *out << "{\"" << r.text << "\", " << r.x << ", " << r.y << ", " << r.width << "}";
}

struct LayoutCase {
  // Becomes the suffix of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* name;
  const char* text;
  int alignment;  // as the constructor takes it
  int width;      // set before layout
  // 0 sets no maximum. The case that uses it leaves width at 0, so that the label takes its width
  // from the text.
  int maxWidth;
  std::vector<Run> runs;
  // With alignment 0 this is the length of the single line; with a width set beforehand it is that
  // width, however short the lines are.
  int laidOutWidth;
  int laidOutHeight;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.name;
}

// Turns the label's blocks into comparable runs. A block holds no text itself, only a start and a
// count into the label's codepoints. Each codepoint is narrowed to one char, so the texts of the
// cases have to be ASCII.
std::vector<Run> RunsOf(const Static& label) {
  std::vector<Run> runs;
  for (const TextRenderBlock& block : label.blocks) {
    std::string text;
    for (int i = 0; i < block.count; ++i)
      text.push_back(static_cast<char>(label.rich.codepoints[block.first + i]));
    runs.push_back(Run{text, block.x, block.y, block.width});
  }
  return runs;
}

class StaticLayoutTest : public GUITest, public ::testing::WithParamInterface<LayoutCase> {};

// The sizes are set between construction and the frame because the layout happens in frame(),
// which reads them and then overwrites width and height with the result.
TEST_P(StaticLayoutTest, RunsAndSize) {
  const LayoutCase& c = GetParam();
  // The label gets a bare pointer to the font, so the font is declared first and thereby destroyed
  // after the label.
  auto font = MakeBoxFont();
  Static label(gui_.get(), c.text, c.alignment, font.get(), 0xffffffff, Static::kPlain, nullptr);
  label.width = c.width;
  label.maxWidth = c.maxWidth;
  frame();
  EXPECT_EQ(RunsOf(label), c.runs);
  EXPECT_EQ(label.width, c.laidOutWidth);
  EXPECT_EQ(label.height, c.laidOutHeight);
  EXPECT_FALSE(label.layoutPending);
}

// Two lines are 15 + 2 + 15 = 32 tall and three are 49. Alignment 0 keeps one line; 1, 2 and 3
// wrap to the left, centre and right. The space at a break does not count towards its line: "aaa"
// centred in 50 starts at (50 - 30) / 2 = 10, and "aa aa", 44 wide, at 3. With a maximum width the
// centring uses the shrunken width, so "aaa" starts at (44 - 30) / 2 = 7. In "a aaaaaaa" one
// letter of the long word fits, from 14 to 24, as a second would end at 34.
INSTANTIATE_TEST_SUITE_P(
    Texts,
    StaticLayoutTest,
    ::testing::Values(
        LayoutCase{.name = "one_line",
                   .text = "ab  cd",
                   .alignment = 0,
                   .width = 0,
                   .maxWidth = 0,
                   .runs = {{"ab", 0, 0, 20}, {"cd", 28, 0, 20}},
                   .laidOutWidth = 48,
                   .laidOutHeight = 15},
        // Without wrapping a newline does not break the line.
        LayoutCase{.name = "one_line_newline",
                   .text = "ab\ncd",
                   .alignment = 0,
                   .width = 0,
                   .maxWidth = 0,
                   .runs = {{"ab", 0, 0, 20}, {"cd", 20, 0, 20}},
                   .laidOutWidth = 40,
                   .laidOutHeight = 15},
        // "aaa" and its space take 34, so "aa" (20) does not fit in 50 after it.
        LayoutCase{.name = "wrapped_left",
                   .text = "aaa aa aa",
                   .alignment = 1,
                   .width = 50,
                   .maxWidth = 0,
                   .runs = {{"aaa", 0, 0, 30}, {"aa", 0, 17, 20}, {"aa", 24, 17, 20}},
                   .laidOutWidth = 50,
                   .laidOutHeight = 32},
        LayoutCase{.name = "wrapped_centre",
                   .text = "aaa aa aa",
                   .alignment = 2,
                   .width = 50,
                   .maxWidth = 0,
                   .runs = {{"aaa", 10, 0, 30}, {"aa", 3, 17, 20}, {"aa", 27, 17, 20}},
                   .laidOutWidth = 50,
                   .laidOutHeight = 32},
        LayoutCase{.name = "wrapped_right",
                   .text = "aaa aa aa",
                   .alignment = 3,
                   .width = 50,
                   .maxWidth = 0,
                   .runs = {{"aaa", 20, 0, 30}, {"aa", 6, 17, 20}, {"aa", 30, 17, 20}},
                   .laidOutWidth = 50,
                   .laidOutHeight = 32},
        LayoutCase{.name = "newline_breaks",
                   .text = "ab\ncd",
                   .alignment = 1,
                   .width = 100,
                   .maxWidth = 0,
                   .runs = {{"ab", 0, 0, 20}, {"cd", 0, 17, 20}},
                   .laidOutWidth = 100,
                   .laidOutHeight = 32},
        // A word wider than the width is cut where each line overflows.
        LayoutCase{.name = "long_word_cut",
                   .text = "aaaaaaa",
                   .alignment = 1,
                   .width = 30,
                   .maxWidth = 0,
                   .runs = {{"aaa", 0, 0, 30}, {"aaa", 0, 17, 30}, {"a", 0, 34, 10}},
                   .laidOutWidth = 30,
                   .laidOutHeight = 49},
        // ... starting on the line it reaches.
        LayoutCase{
            .name = "long_word_cut_after_a_word",
            .text = "a aaaaaaa",
            .alignment = 1,
            .width = 30,
            .maxWidth = 0,
            .runs = {{"a", 0, 0, 10}, {"a", 14, 0, 10}, {"aaa", 0, 17, 30}, {"aaa", 0, 34, 30}},
            .laidOutWidth = 30,
            .laidOutHeight = 49},
        // A maximum width wraps there and then shrinks to the widest line.
        LayoutCase{.name = "max_width_shrinks",
                   .text = "aaa aa aa",
                   .alignment = 2,
                   .width = 0,
                   .maxWidth = 50,
                   .runs = {{"aaa", 7, 0, 30}, {"aa", 0, 17, 20}, {"aa", 24, 17, 20}},
                   .laidOutWidth = 44,
                   .laidOutHeight = 32},
        // Tags split words without a space and are not drawn.
        LayoutCase{.name = "tags",
                   .text = "go<1>on<1> x",
                   .alignment = 0,
                   .width = 0,
                   .maxWidth = 0,
                   .runs = {{"go", 0, 0, 20}, {"on", 20, 0, 20}, {"x", 44, 0, 10}},
                   .laidOutWidth = 54,
                   .laidOutHeight = 15},
        LayoutCase{.name = "only_whitespace",
                   .text = " ",
                   .alignment = 2,
                   .width = 200,
                   .maxWidth = 0,
                   .runs = {},
                   .laidOutWidth = 200,
                   .laidOutHeight = 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A tag with the number already in force returns to style 0, while a different number replaces the
// style without closing the old one first.
TEST_F(GUITest, StyleTagsSwitchAndSwitchBack) {
  auto font = MakeBoxFont();
  Static label(gui_.get(), "<1>a<1>b<2>c<3>d<-3>e<+3>f", 0, font.get(), 0xffffffff, Static::kPlain,
               nullptr);
  std::vector<int> styles;
  for (const TextPiece& piece : label.rich.pieces)
    styles.push_back(piece.style);
  // The second <1> gives "b" style 0. The sign is part of the number, so <-3> is a style apart
  // from 3, and <+3> is 3 again.
  EXPECT_EQ(styles, (std::vector<int>{1, 0, 2, 3, -3, 3}));
}

TEST_F(GUITest, MalformedStyleTagsThrowAndLeaveNothingBehind) {
  auto font = MakeBoxFont();
  // The widget count shows whether a constructor that threw left its half-built label registered
  // with the GUI.
  const size_t before = gui_->widgets().size();
  // In turn: no number, a letter, a tag never closed, a fraction, a leading space, a number too
  // large for an int, and a character outside ASCII.
  for (const char* text :
       {"<>", "<x>", "a <1 b", "<1.5>", "< 1>", "<99999999999>", "<\xE2\x82\xAC>"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Static(gui_.get(), text, 1, font.get(), 0xffffffff, Static::kPlain, nullptr),
                 std::bad_cast);
    EXPECT_EQ(gui_->widgets().size(), before);
  }
  Static label(gui_.get(), "fine", 1, font.get(), 0xffffffff, Static::kPlain, nullptr);
  // setText has to parse the new text before giving up the old, so a bad tag leaves the label as
  // it was.
  EXPECT_THROW(label.setText("<oops>"), std::bad_cast);
  EXPECT_EQ(label.rich.text, "fine");
}

// Setting equal text must cost neither a layout nor a redraw. The frame in between clears both
// flags, so what they show afterwards comes from the second call alone.
TEST_F(GUITest, SetTextRelaysOutOnlyForNewText) {
  auto font = MakeBoxFont();
  Static label(gui_.get(), "one", 0, font.get(), 0xffffffff, Static::kPlain, nullptr);
  label.setText("two words");
  frame();
  // "two" is 30, the space 4 and "words" 50.
  EXPECT_EQ(label.width, 84);
  label.setText("two words");
  EXPECT_FALSE(label.layoutPending);
  EXPECT_FALSE(label.dirty);
  label.setText("x");
  EXPECT_TRUE(label.layoutPending);
  frame();
  EXPECT_EQ(label.width, 10);
}

// Checks that drawing adds the label's position to the runs' own. The second line starts at 100 +
// 3 and ends at 147, so with a pixel free on either side its ink spans 104 to 146.
TEST_F(GUITest, CentredLabelDrawsWhereItWasLaidOut) {
  auto font = MakeBoxFont();
  Static label(gui_.get(), "aaa aa aa", 2, font.get(), 0xffffffff, Static::kPlain, nullptr);
  label.x = 100;
  label.y = 40;
  label.width = 50;
  frame();
  // Lines "aaa" at 10 and "aa aa" at 3 within 50; glyph boxes start one pixel into their advance
  // and two rows below the line top.
  EXPECT_EQ(litBox(), (std::array<int, 4>{104, 42, 146, 69}));
}

TEST_F(GUITest, LinksLightUpAndRunTheirCommand) {
  auto font = MakeBoxFont();
  int runs = 0;
  auto command = std::make_shared<FunctionTask>([&] {
    ++runs;
    return true;
  });
  Static label(gui_.get(), "go <1>here<1> now", 0, font.get(), 0xffffffff, Static::kPlain, nullptr);
  // The text may name style 1 before it is defined. The colour's lowest byte is red, so 0xff00ffff
  // is read back below as 255, 255, 0.
  label.setStyle(TextStyle{1, 0xff00ffff, font.get(), TextStyle::kLink, command});
  label.x = 20;
  label.y = 20;
  // The blocks that the mouse is tested against exist only after a layout, so a frame has to come
  // before the first move.
  frame();
  // "go" 0..20, "here" 24..64, "now" 68..98.
  gui_->mouseMove(20 + 30, 25);
  EXPECT_EQ(label.cursor, kCursorHand);
  EXPECT_TRUE(label.blocks[1].hot);
  EXPECT_FALSE(label.blocks[0].hot);
  frame();
  // The link is underlined under its baseline, in its colour.
  EXPECT_TRUE(NearColour(pixel(20 + 30, 20 + 14), Pixel{255, 255, 0}, 1));

  gui_->mouseMove(20 + 5, 25);
  EXPECT_EQ(label.cursor, kCursorArrow);
  EXPECT_FALSE(label.blocks[1].hot);
  // A press off the link does nothing; on it, the release runs the command once.
  gui_->mouseButton(0, true);
  gui_->mouseButton(0, false);
  EXPECT_EQ(runs, 0);
  gui_->mouseMove(20 + 30, 25);
  gui_->mouseButton(0, true);
  // The press only arms the link; the command waits for the release, which must also land on the
  // label.
  EXPECT_TRUE(label.pressed);
  gui_->mouseButton(0, false);
  EXPECT_EQ(runs, 1);
  // Released outside the label: nothing.
  gui_->mouseMove(20 + 30, 25);
  gui_->mouseButton(0, true);
  gui_->mouseMove(300, 300);
  gui_->mouseButton(0, false);
  EXPECT_EQ(runs, 1);
  // Leaving the label puts the link out.
  gui_->mouseMove(20 + 30, 25);
  gui_->mouseMove(300, 300);
  EXPECT_FALSE(label.blocks[1].hot);
}

// Here the whole label is the link, with the command given to the constructor and no tags in the
// text.
TEST_F(GUITest, LinkLabelIsFocusableAndRunsItsCommandFromTheKeyboard) {
  auto font = MakeBoxFont();
  int runs = 0;
  auto command = std::make_shared<FunctionTask>([&] {
    ++runs;
    return true;
  });
  Static link(gui_.get(), "open the folder", 0, font.get(), 0xffffffff, Static::kLinkLabel,
              command);
  link.x = 10;
  link.y = 10;
  frame();
  gui_->mouseMove(15, 15);
  EXPECT_TRUE(link.hovered);
  EXPECT_EQ(link.cursor, kCursorHand);
  frame();
  // Hovered: a line along the bottom edge in the text colour.
  EXPECT_TRUE(NearColour(pixel(10 + 40, 10 + link.height - 1), Pixel{255, 255, 255}, 1));
  // The mouse leaves first, so the keyboard part below cannot depend on hovering.
  gui_->mouseMove(300, 300);
  EXPECT_FALSE(link.hovered);

  EXPECT_TRUE(gui_->key(258, 0, 0, 0));
  ASSERT_EQ(gui_->focus(), &link);
  // A third argument of 1 presses the key and 0 releases it; as with the mouse, the command runs
  // on the release.
  EXPECT_TRUE(gui_->key(32, 0, 1, 0));
  EXPECT_TRUE(link.pressed);
  EXPECT_TRUE(gui_->key(32, 0, 0, 0));
  EXPECT_EQ(runs, 1);
}

}  // namespace
