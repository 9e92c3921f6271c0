#ifndef UPDATER_SCREENS_UPDATER_WINDOW_H_
#define UPDATER_SCREENS_UPDATER_WINDOW_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/player_gui_main_window.h"
#include "updater/tasks/updater_api.h"
#include "updater/tasks/updater_window_interface.h"

namespace updater {

namespace states {
class WindowStateBase;
}

// The updater's one window: owns the updater model, the screen shown and the screen to show next,
// the window icon, and the run's branch and pass-through arguments. Once made (init) it shows the
// loading screen and starts the workflow; workflow tasks and screen reactions then replace the
// screen until the player starts or the error screen's button ends the process.
//
// Threads: construction, the setters, init, input, teardown and destruction on the main thread;
// onFrameUpdate on the render thread; showScreen, requestClose and the accessors from any thread.
// currentState and pendingState are guarded by the GUI lock; a screen is handed over by taking the
// GUI lock, allowing widget creation off the GUI thread, making the screen and making it pending
// (handOverScreen does exactly that).
//
// Teardown (Escape, the close button or the exit task's close request): the render thread is
// joined, then onDestroy refuses further screens, stops the pool (aborting and joining its tasks)
// and only then releases the screens, so no worker can make a screen that outlives the GUI root.
class UpdaterWindow : public PlayerGUIMainWindow, public UpdaterWindowInterface {
 public:
  static constexpr int kWidth = 860;
  static constexpr int kHeight = 545;
  static constexpr char kTitle[] = "Corvanta Updater";
  // The program's icon resource that becomes the window's class icon (Windows).
  static constexpr int kIconResource = 2;

  UpdaterWindow();
  // Tears the window down first (render thread joined, pool stopped, screens released) while this
  // object is whole, then destroys its fields in reverse order.
  ~UpdaterWindow() override;

  // Before init: the workflow starts in init and reads them from its workers.
  void setBranch(std::string branch) { branch_ = std::move(branch); }
  void setArguments(std::string arguments) { arguments_ = std::move(arguments); }

  // UpdaterWindowInterface.
  UpdaterApi& model() override { return model_; }
  std::string branch() const override { return branch_; }
  std::string arguments() const override { return arguments_; }
  // Makes the screen under the hand-over rules; nothing once the teardown has begun.
  void showScreen(Screen screen) override;
  void requestClose() override { GLFWAppWindow::requestClose(); }

  // Makes a screen with `make` under the hand-over rules and makes it pending; false (and nothing
  // made) once the teardown has begun. Any thread; the GUI lock is recursive, so a screen's update
  // may call it too.
  bool handOverScreen(const std::function<std::shared_ptr<states::WindowStateBase>()>& make);
  // Under the GUI lock: `screen` is shown from the next frame on. A screen still pending is
  // replaced: it stops listening at once and is released at the next frame.
  void setPendingState(std::shared_ptr<states::WindowStateBase> screen);

  // The run has ended on the error screen, which has just been made: its work stops and the
  // install folder's claim goes, so that another launcher need not wait for this window to close.
  // Render thread, under the GUI lock, which the pool's workers may be waiting for: the main thread
  // stops the pool (aborting and joining its tasks) at its loop's next pass, then lets the claim
  // go. Acts once; nothing once the teardown has begun.
  void endRunOnErrorScreen();

  // The GUI root screens are made in. Set by onInit, null again after the teardown.
  PlayerGUI* screenGUI() const { return screenGUI_; }
  // The screen shown now; null before onInit and after the teardown. Any thread.
  std::shared_ptr<states::WindowStateBase> currentScreen();

  // Window hooks.
  int onNativeMessage(void* hwnd, unsigned message, uintptr_t wParam, intptr_t lParam) override;
  void onCommand(int id) override;
  // Render thread: swaps the pending screen in once the current one has been drawn and on show for
  // its minimum time (the loading screen's half second), and tells the current screen the frame's
  // time (WindowStateBase::onFrameShown).
  void onFrameUpdate() override;
  // Render thread: the current screen has been drawn.
  void onFrameRendered() override;
  // Main thread, inside init: loads the art and fonts the screens use, shows the loading screen,
  // starts the workflow and sets the window icon.
  void onInit() override;
  // Main thread, at teardown: refuses further screens, stops the pool, releases the screens.
  void onDestroy() override;

 protected:
  // Queues the delayed clean-up of ".remove" leftovers and the firewall check. Main thread, from
  // onInit.
  virtual void startUpdater();
  // Gives the window the program's icon: on Windows the class icon from the program's icon
  // resource kIconResource (the window keeps the default icon when the program has none), on X11
  // the built-in images. Main thread, from onInit.
  void setProgramIcon();

 private:
  UpdaterApi model_;
  std::shared_ptr<states::WindowStateBase> currentState_;
  std::shared_ptr<states::WindowStateBase> pendingState_;
  // Pending screens that were replaced before they became current; released by the next frame.
  std::vector<std::shared_ptr<states::WindowStateBase>> retiredStates_;
  std::string branch_;
  std::string arguments_;
  PlayerGUI* screenGUI_ = nullptr;
  // Set under the GUI lock when the teardown begins.
  bool closing_ = false;
  // Render thread only: a frame was drawn since the current screen became current.
  bool currentDrawn_ = false;
  // Render thread only: endRunOnErrorScreen has acted.
  bool runEnded_ = false;
  // Main thread only: false from the teardown on, for the calls posted to the main loop.
  const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace updater

#endif  // UPDATER_SCREENS_UPDATER_WINDOW_H_
