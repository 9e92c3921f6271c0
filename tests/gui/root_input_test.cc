// The GUI root's pointer, capture, hover and focus rules, driven through its input entries.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/button.h"
#include "gui/image_button.h"
#include "gui/static.h"
#include "tests/gui/gui_fixture.h"

namespace {

constexpr int kKeyTab = 258;

// A button that writes its name and what happened to it into a shared list.
class LoggingButton : public ButtonCommon {
 public:
  LoggingButton(PlayerGUI* gui, std::string name, std::vector<std::string>* log, Rect area)
      : ButtonCommon(gui), name_(std::move(name)), log_(log) {
    x = area.x;
    y = area.y;
    width = area.width;
    height = area.height;
  }
  void onMouseEnter() override {
    ButtonCommon::onMouseEnter();
    log_->push_back(name_ + " enter");
  }
  void onMouseLeave() override {
    ButtonCommon::onMouseLeave();
    log_->push_back(name_ + " leave");
  }
  void onFocus() override {
    ButtonCommon::onFocus();
    log_->push_back(name_ + " focus");
  }
  void onBlur() override {
    ButtonCommon::onBlur();
    log_->push_back(name_ + " blur");
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST_F(GUITest, CaptureKeepsTheHoverUntilTheRelease) {
  std::vector<std::string> log;
  LoggingButton a(gui_.get(), "a", &log, {100, 100, 80, 30});
  LoggingButton b(gui_.get(), "b", &log, {300, 100, 80, 30});
  gui_->mouseMove(110, 110);
  gui_->mouseButton(0, true);
  ASSERT_EQ(gui_->capture(), &a);
  // Over the other button while the first holds the capture: nothing changes hands.
  gui_->mouseMove(310, 110);
  EXPECT_EQ(gui_->hover(), &a);
  EXPECT_FALSE(a.pressed);
  gui_->mouseButton(0, false);
  EXPECT_EQ(gui_->capture(), nullptr);
  EXPECT_EQ(gui_->hover(), &b);
  EXPECT_EQ(log, (std::vector<std::string>{"a enter", "a focus", "a leave", "b enter"}));
  EXPECT_TRUE(commands_.commands.empty());
}

TEST_F(GUITest, TopLayerIsHitFirstAndTheClampedPositionIsTested) {
  std::vector<std::string> log;
  LoggingButton low(gui_.get(), "low", &log, {0, 0, 100, 100});
  LoggingButton high(gui_.get(), "high", &log, {50, 50, 100, 100});
  high.layer = 1;
  LoggingButton later(gui_.get(), "later", &log,
                      {50, 50, 30, 30});  // same layer as low, made later
  gui_->mouseMove(60, 60);
  EXPECT_EQ(gui_->hover(), &high);
  high.layer = -1;
  gui_->mouseMove(61, 61);
  EXPECT_EQ(gui_->hover(), &later);
  // Far off the window's left edge the pointer counts as being on it.
  gui_->mouseMove(-500, 10);
  EXPECT_EQ(gui_->hover(), &low);
  EXPECT_EQ(gui_->mouseX(), 0);
}

TEST_F(GUITest, DestroyedWidgetsLeaveNothingBehind) {
  std::vector<std::string> log;
  LoggingButton below(gui_.get(), "below", &log, {50, 50, 200, 100});
  auto above = std::make_unique<LoggingButton>(gui_.get(), "above", &log, Rect{50, 50, 200, 100});
  above->layer = 1;
  gui_->mouseMove(100, 100);
  ASSERT_EQ(gui_->hover(), above.get());

  // Destroyed while hovered: the next frame finds the widget now under the pointer.
  above.reset();
  EXPECT_EQ(gui_->hover(), nullptr);
  frame();
  EXPECT_EQ(gui_->hover(), &below);
  EXPECT_EQ(log.back(), "below enter");

  // Destroyed while captured and focused, then more input: the root has forgotten it.
  auto held = std::make_unique<LoggingButton>(gui_.get(), "held", &log, Rect{300, 50, 100, 100});
  held->focusable = true;
  gui_->mouseMove(320, 60);
  gui_->mouseButton(0, true);
  ASSERT_EQ(gui_->capture(), held.get());
  ASSERT_EQ(gui_->focus(), held.get());
  held.reset();
  EXPECT_EQ(gui_->capture(), nullptr);
  EXPECT_EQ(gui_->hover(), nullptr);
  EXPECT_EQ(gui_->focus(), nullptr);
  EXPECT_FALSE(gui_->mouseMove(330, 70));
  EXPECT_FALSE(gui_->mouseButton(0, false));
  EXPECT_FALSE(gui_->key(32, 0, 1, 0));
  EXPECT_FALSE(gui_->key(kKeyTab, 0, 0, 0));
  frame();
  EXPECT_EQ(gui_->widgets().size(), 1u);
}

TEST_F(GUITest, TabOrderSkipsWhatCannotTakeTheFocus) {
  auto font = MakeBoxFont();
  Button first(gui_.get(), "first", 1, font.get());
  Button hidden(gui_.get(), "hidden", 2, font.get());
  hidden.visible = false;
  Button disabled(gui_.get(), "disabled", 3, font.get());
  gui_->setEnabled(&disabled, false);
  ImageButton decoration(gui_.get(), 0, nullptr, {0, 0, 10, 10}, {}, {}, {});
  ImageButton icon(gui_.get(), 5, nullptr, {0, 0, 10, 10}, {}, {}, {});
  Static plain(gui_.get(), "plain", 0, font.get(), 0xffffffff, Static::kPlain, nullptr);
  Static link(gui_.get(), "link", 0, font.get(), 0xffffffff, Static::kLinkLabel, nullptr);
  Button last(gui_.get(), "last", 4, font.get());
  const std::vector<std::pair<Widget*, std::string>> names = {
      {&first, "first"}, {&icon, "icon"}, {&link, "link"}, {&last, "last"}};
  auto focused = [&] {
    for (const auto& [widget, name] : names) {
      if (gui_->focus() == widget)
        return name;
    }
    return std::string(gui_->focus() ? "other" : "none");
  };
  auto tabs = [&](int count, int mods) {
    std::vector<std::string> order;
    for (int i = 0; i < count; ++i) {
      EXPECT_FALSE(gui_->key(kKeyTab, 0, 1, mods)) << "the press is not traversal";
      EXPECT_TRUE(gui_->key(kKeyTab, 0, 0, mods));
      order.push_back(focused());
    }
    return order;
  };

  EXPECT_EQ(tabs(5, 0), (std::vector<std::string>{"first", "icon", "link", "last", "first"}));
  EXPECT_EQ(gui_->focusByKeyboard(), 1);
  // Shift+Tab from the first goes round to the last.
  EXPECT_EQ(tabs(4, 1), (std::vector<std::string>{"last", "link", "icon", "first"}));
  // Tab with other modifiers is a key like any other.
  EXPECT_FALSE(gui_->key(kKeyTab, 0, 0, 2));
  EXPECT_EQ(focused(), "first");
  // A widget that wants Tab keeps the focus.
  first.wantsTab = true;
  EXPECT_FALSE(gui_->key(kKeyTab, 0, 0, 0));
  EXPECT_EQ(focused(), "first");
}

TEST_F(GUITest, TabWithNothingFocusableClearsTheFocus) {
  std::vector<std::string> log;
  LoggingButton only(gui_.get(), "only", &log, {10, 10, 50, 50});
  gui_->setFocus(&only, 0);
  EXPECT_FALSE(gui_->key(kKeyTab, 0, 0, 0));
  EXPECT_EQ(gui_->focus(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"only focus", "only blur"}));

  PlayerGUI empty(&commands_, context_.get());
  EXPECT_FALSE(empty.key(kKeyTab, 0, 0, 0));
}

TEST_F(GUITest, PressOutsideEveryWidgetClearsTheFocus) {
  std::vector<std::string> log;
  LoggingButton button(gui_.get(), "button", &log, {10, 10, 50, 50});
  gui_->mouseMove(20, 20);
  gui_->mouseButton(0, true);
  gui_->mouseButton(0, false);
  gui_->mouseMove(200, 200);
  EXPECT_FALSE(gui_->mouseButton(0, true));
  EXPECT_EQ(gui_->focus(), nullptr);
  // Letting go of the capture on the release hands the hover over afresh.
  EXPECT_EQ(log, (std::vector<std::string>{"button enter", "button focus", "button leave",
                                           "button enter", "button leave", "button blur"}));
}

}  // namespace
