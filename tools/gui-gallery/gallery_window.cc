/*
 * Builds the gallery's widgets once in onInit, placing them from the logical window width, and
 * keeps them in widgets_ until onDestroy. Buttons carry command ids that arrive in onCommand,
 * while links run a PrintTask; both write a line to standard output. Separately, onFrameRendered
 * adds up frames and pending batches in atomic counters for another thread to read.
 */
#include "tools/gui-gallery/gallery_window.h"

#include <cstdio>
#include <string>

#include "graphics/graphics_context_opengl_glfw.h"
#include "gui/atlas_regions.h"
#include "gui/button.h"
#include "gui/image_button.h"
#include "gui/player_gui_constants.h"
#include "gui/static.h"

namespace {

constexpr Color kWhite = 0xffffffff;
constexpr Color kTransparent = 0x00000000;
constexpr Color kScreenButtonHover = 0xff3e78fb;
constexpr int kScreenButtonWidth = 220;
constexpr int kScreenButtonHeight = 55;

// A frame button drawn in one state whatever the pointer does; it takes no input.
class PinnedButton : public Button {
 public:
  PinnedButton(PlayerGUI* gui, const std::string& text, bool pinPressed, bool pinHovered)
      : Button(gui, text, 0, nullptr), pinPressed_(pinPressed), pinHovered_(pinHovered) {
    // Together with the failing hit test this keeps both keyboard focus and the pointer away from
    // the button.
    focusable = false;
  }
  bool hitTest(int, int) override { return false; }
  void draw(AbstractGraphicsContext* graphics) override {
    // The pinned state is written again before each draw, so whatever changed these flags in
    // between never shows.
    pressed = pinPressed_;
    hovered = pinHovered_;
    Button::draw(graphics);
  }

 private:
  bool pinPressed_;
  bool pinHovered_;
};

// A caption above a group of widgets.
std::unique_ptr<Static> Caption(PlayerGUI* gui, const std::string& text, int y, int width) {
  // The caption box starts at 0 and spans the given width, so a caller chooses only the height at
  // which it stands. The caller owns the result; onInit hands it to keep.
  auto caption = std::make_unique<Static>(gui, text, 2, gui->font("header"),
                                          PlayerGUIConstants::getColor("so-white-idle"),
                                          Static::kPlain, nullptr);
  caption->x = 0;
  caption->y = y;
  caption->width = width;
  return caption;
}

// Gives the look and size shared by Install and Exit. Position, icon and text offset differ
// between them and are set by the caller afterwards.
void ScreenButtonStyle(Button& button) {
  button.flat = true;
  button.outlineKind = true;
  button.borderWidth = 1;
  button.borderColor = kWhite;
  button.setBackground(kTransparent);
  button.setBackgroundHover(kScreenButtonHover);
  button.width = kScreenButtonWidth;
  button.height = kScreenButtonHeight;
}

// The action behind a link: prints the line it was made with.
class PrintTask : public TaskBase {
 public:
  explicit PrintTask(std::string line) : line_(std::move(line)) {}
  bool process() override {
    std::printf("%s\n", line_.c_str());
    // Flushed at once, so a program reading the output through a pipe sees the line when the link
    // is used and not at exit.
    std::fflush(stdout);
    return true;
  }

 private:
  std::string line_;
};

}  // namespace

void GalleryWindow::onCommand(int id) {
  std::printf("command %d\n", id);
  std::fflush(stdout);
}

void GalleryWindow::onInit() {
  PlayerGUI* gui = playerGUI().get();
  int width = 0;
  int height = 0;
  logicalSize(width, height);
  AbstractSurface* art = gui->surface("updater");
  // Moves the widget into widgets_ and returns a plain pointer for the layout code. That pointer
  // stays good when the vector grows, since only the unique_ptrs move and not the widgets.
  auto keep = [this](auto widget) {
    auto* raw = widget.get();
    widgets_.push_back(std::move(widget));
    return raw;
  };

  auto* background = keep(std::make_unique<ImageButton>(
      gui, 0, art, kUpdaterBackground, AtlasRegion{}, AtlasRegion{}, AtlasRegion{}));
  // The background and the logo are image buttons used as plain pictures, so both are disabled and
  // have the id 0.
  gui->setEnabled(background, false);
  auto* logo = keep(std::make_unique<ImageButton>(gui, 0, art, kUpdaterWordmark, AtlasRegion{},
                                                  AtlasRegion{}, AtlasRegion{}));
  logo->x = (width - kUpdaterWordmark.w) / 2;
  logo->y = 36;
  gui->setEnabled(logo, false);

  // Screen buttons, as the folder and error screens make them.
  keep(Caption(gui, "SCREEN BUTTONS", 118, width));
  GraphicsFont* bold = gui->font("updater-bold");
  auto* install = keep(std::make_unique<Button>(gui, "Install", 1, bold));
  ScreenButtonStyle(*install);
  install->setIcon(art, kUpdaterInstallIcon, 0.5f, 18);
  // The label starts at a fixed offset instead of being centred, which leaves room for the icon.
  install->centreText = false;
  install->textOffsetX = 50;
  // Centres the two buttons and the gap of 20 as one group: at a width of 860 the group takes 460,
  // so Install starts at 200 and Exit at 440.
  install->setX((width - 2 * kScreenButtonWidth - 20) / 2);
  install->setY(142);
  auto* exit = keep(std::make_unique<Button>(gui, "Exit", 2, gui->font("default")));
  ScreenButtonStyle(*exit);
  exit->setX(install->x + kScreenButtonWidth + 20);
  exit->setY(142);

  // The frame button: live, then pinned hovered and pressed; and an image button.
  keep(Caption(gui, "FRAME BUTTON  \xC2\xB7  IMAGE BUTTON", 228, width));
  const int rowY = 256;
  // Sums three frame buttons taken as 106 wide, two gaps of 16, a gap of 32 and the image button
  // of 48. That is 430, so at a width of 860 the row starts at 215, and the image button at 597
  // ends at 645, equally far from the right edge.
  const int rowX = (width - (3 * 106 + 2 * 16 + 32 + 48)) / 2;
  auto* normal = keep(std::make_unique<Button>(gui, "Normal", 3, nullptr));
  normal->setX(rowX);
  normal->setY(rowY);
  auto* hovered = keep(std::make_unique<PinnedButton>(gui, "Hovered", false, true));
  hovered->x = rowX + 106 + 16;
  hovered->y = rowY;
  // Pinned as hovered too, as a button is while the pointer presses it.
  auto* pressed = keep(std::make_unique<PinnedButton>(gui, "Pressed", true, true));
  pressed->x = rowX + 2 * (106 + 16);
  pressed->y = rowY;
  auto* run = keep(std::make_unique<ImageButton>(gui, 4, art, kUpdaterRunIcon, AtlasRegion{},
                                                 AtlasRegion{}, AtlasRegion{}));
  run->backgroundMode = ImageButton::kBackgroundFill;
  // White with an alpha of 0x26, that is 38 of 255 or about 15 percent.
  run->tint = 0x26ffffff;
  run->tintActive = kScreenButtonHover;
  run->centreImage = true;
  run->width = 48;
  run->height = 48;
  run->borderWidth = 1;
  run->setX(pressed->x + 106 + 32);
  // Raised by 7, the 48 high button has its middle at rowY + 17, level with the middle of a button
  // 34 high.
  run->setY(rowY - 7);

  // Labels: a wrapped centred message, and one with style tags and a link.
  keep(Caption(gui, "LABELS", 332, width));
  auto* message = keep(std::make_unique<Static>(
      gui,
      "Corvanta needs to create a firewall exception in order to run, would you like to "
      "continue?",
      2, gui->font("default"), kWhite, Static::kPlain, nullptr));
  message->x = (width - 420) / 2;
  message->y = 356;
  message->width = 420;
  auto* rich = keep(std::make_unique<Static>(
      gui, "Files are checked with <2>MD5<2> before use; see the <1>release notes<1>.", 2,
      gui->font("default"), kWhite, Static::kPlain, nullptr));
  // The style numbers match the tags in the text, where the same tag opens and closes a span: 1 is
  // a link that prints its name, 2 is bold text without a task.
  rich->setStyle(TextStyle{1, PlayerGUIConstants::getColor("cv"), gui->font("default"),
                           TextStyle::kLink, std::make_shared<PrintTask>("link release-notes")});
  rich->setStyle(TextStyle{2, kWhite, gui->font("updater-bold"), TextStyle::kPlain, nullptr});
  rich->x = (width - 520) / 2;
  rich->y = 406;
  rich->width = 520;
  // Here the whole label is the link, so the task goes to the constructor and the text needs no
  // tags.
  auto* folder = keep(
      std::make_unique<Static>(gui, "Open the install folder", 2, gui->font("default"),
                               PlayerGUIConstants::getColor("so-white-idle"), Static::kLinkLabel,
                               std::make_shared<PrintTask>("link install-folder")));
  // Shrinks to its text, then the root centres it.
  folder->maxWidth = width;
  folder->hAnchor = kAnchorCentre;
  folder->y = 442;
}

void GalleryWindow::onDestroy() {
  // The widgets were made with a pointer to the root, so they must not outlive it.
  widgets_.clear();
}

void GalleryWindow::onFrameRendered() {
  // The two counters are atomic one by one, not as a pair: a reader during a frame may see its
  // batches before the frame itself is counted.
  drawCalls_ += graphics()->pendingBatches();
  ++frames_;
}
