// Buttons driven through the GUI root: presses, moves, releases and keys, with the pressed state
// after every step and the commands that ran.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/button.h"
#include "tests/gui/gui_fixture.h"

namespace {

constexpr int kKeySpace = 32;
constexpr int kKeyEnter = 257;
constexpr int kKeyTab = 258;

struct PressCase {
  const char* name;
  bool disabled;
  // Steps separated by ';': "in" and "out" move the pointer onto and off the button, "down B" and
  // "up B" press and release mouse button B, "key K A" sends key K with action A (0 release,
  // 1 press, 2 repeat), "tab" presses and releases Tab.
  const char* steps;
  const char* pressedAfterEachStep;  // '1' pressed, '0' not
  int commands;
};

void PrintTo(const PressCase& c, std::ostream* out) {
  *out << c.name;
}

class ButtonPressTest : public GUITest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(ButtonPressTest, PressedStateAndCommands) {
  const PressCase& c = GetParam();
  auto font = MakeBoxFont();
  Button button(gui_.get(), "OK", 7, font.get());
  button.x = 100;
  button.y = 100;
  if (c.disabled)
    gui_->setEnabled(&button, false);
  frame();

  std::string trace;
  std::istringstream steps(c.steps);
  std::string step;
  while (std::getline(steps, step, ';')) {
    std::istringstream words(step);
    std::string op;
    words >> op;
    if (op == "in") {
      gui_->mouseMove(150, 115);
    } else if (op == "out") {
      gui_->mouseMove(300, 300);
    } else if (op == "down" || op == "up") {
      int mouseButton = 0;
      words >> mouseButton;
      // A button takes every press that reaches it, whatever it does with it.
      const bool consumed = gui_->mouseButton(mouseButton, op == "down");
      if (op == "down" && gui_->hover() == &button) {
        EXPECT_TRUE(consumed) << step;
      }
    } else if (op == "key") {
      int key = 0;
      int action = 0;
      words >> key >> action;
      gui_->key(key, 0, action, 0);
    } else if (op == "tab") {
      gui_->key(kKeyTab, 0, 1, 0);
      gui_->key(kKeyTab, 0, 0, 0);
    } else {
      FAIL() << "unknown step " << step;
    }
    trace.push_back(button.pressed ? '1' : '0');
  }
  EXPECT_EQ(trace, c.pressedAfterEachStep);
  EXPECT_EQ(commands_.commands, std::vector<int>(c.commands, 7));
  EXPECT_EQ(gui_->capture(), nullptr);
}

const PressCase kPressCases[] = {
    {.name = "click_inside",
     .disabled = false,
     .steps = "in;down 0;up 0",
     .pressedAfterEachStep = "010",
     .commands = 1},
    {.name = "out_and_back_in",
     .disabled = false,
     .steps = "in;down 0;out;in;up 0",
     .pressedAfterEachStep = "01010",
     .commands = 1},
    {.name = "released_outside",
     .disabled = false,
     .steps = "in;down 0;out;up 0",
     .pressedAfterEachStep = "0100",
     .commands = 0},
    {.name = "second_press_while_held",
     .disabled = false,
     .steps = "in;down 0;down 0;up 0",
     .pressedAfterEachStep = "0110",
     .commands = 1},
    {.name = "right_button",
     .disabled = false,
     .steps = "in;down 2;up 2",
     .pressedAfterEachStep = "000",
     .commands = 0},
    {.name = "middle_button",
     .disabled = false,
     .steps = "in;down 1;up 1",
     .pressedAfterEachStep = "000",
     .commands = 0},
    {.name = "disabled",
     .disabled = true,
     .steps = "in;down 0;up 0",
     .pressedAfterEachStep = "000",
     .commands = 0},
    {.name = "space_held",
     .disabled = false,
     .steps = "tab;key 32 1;key 32 2;key 32 2;key 32 0",
     .pressedAfterEachStep = "01110",
     .commands = 1},
    {.name = "enter",
     .disabled = false,
     .steps = "tab;key 257 1;key 257 0",
     .pressedAfterEachStep = "010",
     .commands = 1},
    {.name = "space_after_click_focus",
     .disabled = false,
     .steps = "in;down 0;up 0;key 32 1;key 32 0",
     .pressedAfterEachStep = "01010",
     .commands = 2},
    {.name = "space_without_focus",
     .disabled = false,
     .steps = "key 32 1;key 32 0",
     .pressedAfterEachStep = "00",
     .commands = 0},
    {.name = "disabled_ignores_keys",
     .disabled = true,
     .steps = "tab;key 32 1;key 32 0",
     .pressedAfterEachStep = "000",
     .commands = 0},
};

INSTANTIATE_TEST_SUITE_P(Steps,
                         ButtonPressTest,
                         ::testing::ValuesIn(kPressCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GUITest, FocusMarkOnlyWhenTheFocusCameFromTheKeyboard) {
  auto font = MakeBoxFont();
  Button button(gui_.get(), "OK", 7, font.get());
  button.x = 100;
  button.y = 100;
  // The caption "OK" is 20 x 15 at (143, 110); glyph ink stops 3 rows above its bottom, where the
  // mark shows on the button's own colour.
  const int markX = 146;
  const int markY = 124;

  gui_->mouseMove(150, 115);
  gui_->mouseButton(0, true);
  gui_->mouseButton(0, false);
  gui_->mouseMove(300, 300);
  ASSERT_EQ(gui_->focus(), &button);
  frame();
  const Pixel clicked = pixel(markX, markY);

  gui_->setFocus(nullptr, 0);
  EXPECT_TRUE(gui_->key(kKeyTab, 0, 0, 0));
  ASSERT_EQ(gui_->focus(), &button);
  frame();
  const Pixel tabbed = pixel(markX, markY);
  // The mark is white at 0x60 over the button's own colour.
  Pixel marked;
  for (int i = 0; i < 3; ++i)
    marked[i] = clicked[i] + (255 - clicked[i]) * 0x60 / 255;
  EXPECT_TRUE(NearColour(tabbed, marked, 2));
  EXPECT_GT(tabbed[0], clicked[0] + 60);

  // A click takes the mark away again.
  gui_->mouseMove(150, 115);
  gui_->mouseButton(0, true);
  gui_->mouseButton(0, false);
  gui_->mouseMove(300, 300);
  frame();
  EXPECT_TRUE(NearColour(pixel(markX, markY), clicked, 2));
}

TEST_F(GUITest, DisabledButtonDrawsItsCaptionGrey) {
  auto font = MakeBoxFont();
  Button button(gui_.get(), "OK", 7, font.get());
  button.x = 100;
  button.y = 100;
  button.flat = true;
  button.setBackground(0x00000000);
  frame();
  // A glyph box of the caption, on a transparent body: white, then grey once disabled.
  EXPECT_TRUE(NearColour(pixel(147, 117), Pixel{255, 255, 255}, 1));
  gui_->setEnabled(&button, false);
  frame();
  EXPECT_TRUE(NearColour(pixel(147, 117), Pixel{0x7f, 0x7f, 0x7f}, 1));
}

}  // namespace
