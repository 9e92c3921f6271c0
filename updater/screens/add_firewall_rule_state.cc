/*
 * Lays out the firewall question as a message above a centred row of two buttons, each carrying
 * the task that leads on. The constructor does all the wiring; collectWidgets then adds the
 * buttons to the base's widgets.
 */
#include "updater/screens/add_firewall_rule_state.h"

#include "gui/player_gui.h"
#include "updater/screens/updater_window.h"
#include "updater/tasks/screen_texts.h"
#include "updater/tasks/start_add_firewall_rule.h"
#include "updater/tasks/start_check_working_folder_task.h"

namespace updater::states {

namespace {

constexpr int kButtonGap = 20;

}  // namespace

AddFirewallRuleState::AddFirewallRuleState(UpdaterWindow* window) : WindowStateBase(window) {
  showLogo();
  setMessage(tasks::kFirewallQuestion);

  // Both buttons share this task: "No" runs it directly, "Yes" reaches it through the success of
  // addTask.
  TaskPtr continueTask = std::make_shared<tasks::StartCheckWorkingFolderTask>(window);
  TaskPtr addTask = std::make_shared<tasks::StartAddFirewallRule>();
  addTask->addOnSuccess(continueTask);

  const int y = (windowHeight() / 3) * 2;
  // Centres both buttons and their gap as one block: with a window 800 wide and buttons of 200,
  // they start at 190 and 410.
  int x = (windowWidth() - (2 * buttonWidth + kButtonGap)) / 2;
  GraphicsFont* font = gui->font("updater-bold");
  for (const auto& [caption, task] : {std::make_pair(tasks::kYesCaption, addTask),
                                      std::make_pair(tasks::kNoCaption, continueTask)}) {
    auto button = std::make_shared<Button>(this, caption, 0, font);
    applyButtonStyle(*button);
    button->setCommandTask(buttonTask(task));
    button->setX(x);
    button->setY(y);
    buttons.push_back(button);
    x += buttonWidth + kButtonGap;
  }
}

void AddFirewallRuleState::collectWidgets(std::vector<Widget*>& widgets) {
  WindowStateBase::collectWidgets(widgets);
  for (const auto& button : buttons)
    widgets.push_back(button.get());
}

}  // namespace updater::states
