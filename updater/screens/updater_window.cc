#include "updater/screens/updater_window.h"

#include <string>
#include <utility>
#include <vector>

#include "app/core/folders.h"
#include "diagnostics/log_record.h"
#include "gui/player_gui.h"
#include "updater/screens/add_firewall_rule_state.h"
#include "updater/screens/loading_state.h"
#include "updater/screens/select_working_dir_state.h"
#include "updater/screens/update_window_state.h"
#include "updater/screens/window_state_base.h"
#include "updater/tasks/check_firewall_task.h"
#include "updater/tasks/remove_file_function.h"
#include "updater/tasks/remove_old_files_task.h"
#include "window/glfw_message_thread.h"

namespace updater {

namespace {

constexpr int kLeftoverCleanupDelayMs = 500;

// One record per screen made current, with the text it shows: support can tell from the log what
// the user saw.
void LogScreen(const char* function, const states::WindowStateBase& screen) {
  LOG_INFO(function) << "screen: " << screen.screenName() << " \"" << screen.messageText() << "\"";
}

// Lets the holder of the GUI lock create widgets off the GUI thread for its lifetime, then puts the
// flag back as it was (a screen's update may hand over while the GUI's update holds the lock).
class OtherThreadAllowance {
 public:
  explicit OtherThreadAllowance(PlayerGUI* gui) : gui_(gui), before_(gui->allowOtherThread()) {
    gui_->setAllowOtherThread(true);
  }
  ~OtherThreadAllowance() { gui_->setAllowOtherThread(before_); }

  OtherThreadAllowance(const OtherThreadAllowance&) = delete;
  OtherThreadAllowance& operator=(const OtherThreadAllowance&) = delete;

 private:
  PlayerGUI* gui_;
  const bool before_;
};

}  // namespace

UpdaterWindow::UpdaterWindow() = default;

UpdaterWindow::~UpdaterWindow() {
  // Here, not in the base's destructor: the render thread calls onFrameUpdate and the teardown
  // calls onDestroy, which must still find this object whole.
  shutdownWindow();
}

int UpdaterWindow::onNativeMessage(void* /*hwnd*/,
                                   unsigned /*message*/,
                                   uintptr_t /*wParam*/,
                                   intptr_t /*lParam*/) {
  return 1;
}

void UpdaterWindow::onCommand(int /*id*/) {}

void UpdaterWindow::onInit() {
  screenGUI_ = playerGUI().get();
  // Screens made later on pool threads must find these in the root's caches: a surface can only be
  // made on the thread that owns the OpenGL context, which is this one until the render thread
  // starts.
  screenGUI_->surface("updater");
  screenGUI_->font("default");
  screenGUI_->font("updater-bold");

  {
    // Current at once rather than pending, so that it is the first thing drawn even when the
    // first task replaces it before the render thread's first frame.
    std::lock_guard<GUILock> lock(screenGUI_->lock());
    currentState_ = std::make_shared<states::LoadingState>(this);
  }
  LogScreen("updater::UpdaterWindow::onInit", *currentState_);
  startUpdater();
  setProgramIcon();
}

void UpdaterWindow::startUpdater() {
  model_.pool().postDelayed(
      std::make_shared<tasks::RemoveOldFilesTask>(GetProgramFolder(), tasks::kMovedAsideSuffix),
      kLeftoverCleanupDelayMs);
  model_.pool().post(std::make_shared<tasks::CheckFirewallTask>(this));
}

void UpdaterWindow::showScreen(Screen screen) {
  // What a screen shows of the update state is read before the GUI lock is taken: a state's lock
  // must not be waited for under it.
  std::vector<std::string> offeredFolders;
  if (screen == Screen::kFolder)
    offeredFolders = model_.updateState().getUsableFolders();
  handOverScreen([this, screen, &offeredFolders]() -> std::shared_ptr<states::WindowStateBase> {
    switch (screen) {
      case Screen::kLoading:
        return std::make_shared<states::LoadingState>(this);
      case Screen::kFirewall:
        return std::make_shared<states::AddFirewallRuleState>(this);
      case Screen::kFolder:
        return std::make_shared<states::SelectWorkingDirState>(this, offeredFolders);
      case Screen::kUpdate:
        return std::make_shared<states::UpdateWindowState>(this);
    }
    return nullptr;
  });
}

bool UpdaterWindow::handOverScreen(
    const std::function<std::shared_ptr<states::WindowStateBase>()>& make) {
  PlayerGUI* gui = screenGUI_;
  if (!gui)
    return false;
  std::lock_guard<GUILock> lock(gui->lock());
  if (closing_)
    return false;
  std::shared_ptr<states::WindowStateBase> screen;
  {
    OtherThreadAllowance allowance(gui);
    screen = make();
  }
  if (!screen)
    return false;
  setPendingState(std::move(screen));
  return true;
}

std::shared_ptr<states::WindowStateBase> UpdaterWindow::currentScreen() {
  PlayerGUI* gui = screenGUI_;
  if (!gui)
    return nullptr;
  std::lock_guard<GUILock> lock(gui->lock());
  return currentState_;
}

void UpdaterWindow::setPendingState(std::shared_ptr<states::WindowStateBase> screen) {
  if (screen)
    screen->setShown(false);
  if (pendingState_) {
    // Released by the next frame rather than here: this may run inside the replaced screen's own
    // update.
    pendingState_->stopListening();
    retiredStates_.push_back(std::move(pendingState_));
  }
  pendingState_ = std::move(screen);
}

void UpdaterWindow::onFrameUpdate() {
  PlayerGUI* gui = screenGUI_;
  if (!gui)
    return;
  // Released after the GUI lock: a screen's destructor waits for its listeners' calls under way,
  // and the workers making them may be waiting for the GUI lock to hand a screen over.
  std::shared_ptr<states::WindowStateBase> released;
  std::vector<std::shared_ptr<states::WindowStateBase>> retired;
  std::lock_guard<GUILock> lock(gui->lock());
  retired.swap(retiredStates_);
  // Every screen that became current is drawn at least once, and is on show for its minimum time,
  // before the next one replaces it.
  if (pendingState_ &&
      (!currentState_ || (currentDrawn_ && currentState_->shownLongEnough(frameTime())))) {
    released = std::move(currentState_);
    // Its buttons may still hold the pointer's capture until it goes.
    if (released)
      released->setShown(false);
    currentState_ = std::move(pendingState_);
    currentState_->setShown(true);
    currentDrawn_ = false;
    LogScreen("updater::UpdaterWindow::onFrameUpdate", *currentState_);
  }
  // Support, and the tests that drive the window, can tell from the log when a click can answer.
  if (currentState_ && currentState_->onFrameShown(frameTime()))
    LOG_INFO("updater::UpdaterWindow::onFrameUpdate")
        << "buttons active: " << currentState_->screenName();
}

void UpdaterWindow::endRunOnErrorScreen() {
  if (runEnded_)
    return;
  runEnded_ = true;
  GLFWMessageThread::instance().post([this, alive = alive_] {
    if (!*alive)
      return;
    model_.pool().AbortStop();
    model_.releaseInstallFolderLock();
    LOG_INFO("updater::UpdaterWindow::endRunOnErrorScreen")
        << "the run has ended on the error screen; the install folder is free for other runs";
  });
}

void UpdaterWindow::onFrameRendered() {
  currentDrawn_ = true;
}

void UpdaterWindow::onDestroy() {
  *alive_ = false;
  PlayerGUI* gui = screenGUI_;
  if (gui) {
    std::lock_guard<GUILock> lock(gui->lock());
    closing_ = true;
  }
  // Before the screens go: a worker could otherwise still make a screen, or call a listener of
  // one, after the GUI root is gone.
  model_.pool().AbortStop();
  std::shared_ptr<states::WindowStateBase> current;
  std::shared_ptr<states::WindowStateBase> pending;
  std::vector<std::shared_ptr<states::WindowStateBase>> retired;
  if (gui) {
    std::lock_guard<GUILock> lock(gui->lock());
    pending = std::move(pendingState_);
    current = std::move(currentState_);
    retired.swap(retiredStates_);
  }
  pending.reset();
  current.reset();
  retired.clear();
  screenGUI_ = nullptr;
}

}  // namespace updater
