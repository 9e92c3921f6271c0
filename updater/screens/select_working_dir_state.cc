/*
 * Builds the screen that asks for an install folder: each key becomes one styled button whose
 * command runs a SelectWorkingFolderTask for that key, laid out left to right in key order. With
 * no keys, the message line turns into a notice and a second text takes the row's place. The base
 * class shows and hides these widgets through collectWidgets.
 */
#include "updater/screens/select_working_dir_state.h"

#include <string>

#include "gui/player_gui.h"
#include "updater/screens/install_mode_label.h"
#include "updater/screens/updater_window.h"
#include "updater/tasks/screen_texts.h"
#include "updater/tasks/select_working_folder_task.h"

namespace updater::states {

namespace {

constexpr int kButtonGap = 20;
constexpr float kIconScale = 0.5f;
constexpr int kCaptionOffset = 50;
constexpr Color kWhite = 0xffffffff;

}  // namespace

SelectWorkingDirState::SelectWorkingDirState(UpdaterWindow* window,
                                             const std::vector<std::string>& keys)
    : WindowStateBase(window) {
  showLogo();
  setMessage(tasks::kInstallQuestion);

  // In an 860 x 545 window y is 181 * 2 = 362 and x starts at (860 - 440 - 20) / 2 = 200, so a
  // second button lands at 440 and a lone one sits left of centre.
  const int y = (windowHeight() / 3) * 2;
  // The row starts where two buttons would, however many there are.
  int x = (windowWidth() - 2 * buttonWidth - kButtonGap) / 2;
  GraphicsFont* font = gui->font("updater-bold");
  AbstractSurface* art = gui->surface("updater");
  for (const std::string& key : keys) {
    const InstallModeLabel entry = InstallModeLabelFor(key);
    auto button = std::make_shared<Button>(this, entry.label, 0, font);
    applyButtonStyle(*button);
    button->setIcon(art, entry.icon, kIconScale, entry.gap);
    button->centreText = false;
    button->textOffsetX = kCaptionOffset;
    button->setCommandTask(
        buttonTask(std::make_shared<tasks::SelectWorkingFolderTask>(window, key)));
    button->setX(x);
    button->setY(y);
    buttons.push_back(button);
    x += buttonWidth + kButtonGap;
  }

  if (keys.empty()) {
    message->setText(tasks::kNoChoiceTitle);
    message->markLayout();
    noChoiceText = std::make_shared<Static>(this, tasks::kNoChoiceText, 2, font, kWhite,
                                            Static::kPlain, nullptr);
    noChoiceText->x = 0;
    noChoiceText->y = y;
    noChoiceText->markLayout();
    noChoiceText->width = windowWidth();
  }
}

// setShown reaches only the widgets listed here; one left out would keep its old visible flag when
// the screen is hidden or shown.
void SelectWorkingDirState::collectWidgets(std::vector<Widget*>& widgets) {
  WindowStateBase::collectWidgets(widgets);
  if (noChoiceText)
    widgets.push_back(noChoiceText.get());
  for (const auto& button : buttons)
    widgets.push_back(button.get());
}

}  // namespace updater::states
