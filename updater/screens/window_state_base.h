#ifndef UPDATER_SCREENS_WINDOW_STATE_BASE_H_
#define UPDATER_SCREENS_WINDOW_STATE_BASE_H_

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gui/image_button.h"
#include "gui/static.h"
#include "gui/widget.h"
#include "runtime/task_base.h"
#include "updater/state/error_state_events.h"
#include "updater/state/scoped_listener.h"
#include "updater/tasks/update_screen_reaction.h"

class Button;

namespace updater {
class UpdaterWindow;
}

namespace updater::states {

// Whether a screen takes its buttons, and whether one of them ran (window_state_base.cc).
struct ScreenButtonGate;

// A screen of the updater window: a full-window widget that owns its child widgets and shows the
// window's background. Every screen listens to the error state and, when an error is raised, makes
// the error screen in its next update.
//
// Threads: made on the GUI thread or under the window's hand-over (GUI lock held, other threads
// allowed); update and the widget changes it makes on the GUI thread; the event marks from any
// thread. A screen is hidden until the window makes it current (onFrameUpdate), so input and
// drawing reach only the current screen; a screen replaced before it became current stops
// listening at once and is destroyed at the next frame.
class WindowStateBase : public Widget, public tasks::EventMarks {
 public:
  explicit WindowStateBase(UpdaterWindow* window);
  ~WindowStateBase() override;

  // The error state's events: ErrorRaised takes the message and marks "error"; other values are
  // ignored. The notifying thread, with the error state's lock held.
  void onEvent(ErrorStateEvents event);

  // The wordmark, centred, a third of the way down.
  void showLogo();
  // The one-line message, centred across the window at half its height; replaces an earlier one.
  void setMessage(const std::string& text);

  void markEvent(const std::string& name) override;
  bool takeEvent(const std::string& name) override;

  // GUI thread: makes the error screen (with the message the last ErrorRaised brought) pending
  // when "error" was marked; true when it did. It takes no state's lock: the GUI lock is held. A hidden screen (pending, not yet current) leaves its marks for the
  // frames in which it is shown: the GUI root updates every widget it holds, and a screen must not
  // act (make a screen, close the window) before the player has seen it.
  bool update(const GUIFrameInfo& frame) override;

  // Under the GUI lock: shows or hides the screen and every widget it holds. A hidden screen's
  // buttons take no activation.
  void setShown(bool shown);
  // Render thread, under the GUI lock, at every frame in which the screen is current, with the
  // frame's time in seconds (GUIFrameInfo::time). The screen's buttons take no activation, by
  // pointer or key, until kSettleSeconds after its first frame: the second click of a
  // double-click on the screen before would otherwise answer this one, whose buttons sit where
  // that screen's were. True at the frame from which a screen that has buttons takes them.
  bool onFrameShown(double time);
  // Whether the screen's buttons act when activated now. Any thread.
  bool takesButtons() const;
  // Render thread, under the GUI lock: whether the screen, current and drawn, has been on show
  // for its minimum time (minimumShowSeconds) at frame time `time`, so that the next one may
  // replace it.
  bool shownLongEnough(double time) const;

  static constexpr double kSettleSeconds = 0.5;
  // Stops every listener of the screen; from its return on, no event reaches it. The thread that
  // owns the screen, never from inside the screen's own listeners.
  virtual void stopListening();

  // A short name for the log ("loading", "firewall", "folder", "update", "error").
  virtual const char* screenName() const = 0;
  // The message line's text now; empty without one.
  std::string messageText() const;

  // The screen's button style: a transparent 220 x 55 rectangle with a one-pixel white outline
  // that fills orange under the pointer.
  void applyButtonStyle(Button& button) const;
  // `task` as a button command of this screen: the first button activated on a screen once it
  // takes buttons (onFrameShown) runs its task; earlier activations do nothing, and so do later
  // ones of any of its buttons (the screen is on its way out).
  TaskPtr buttonTask(TaskPtr task) const;

  UpdaterWindow* window;
  const int buttonWidth = 220;
  std::shared_ptr<ImageButton> background;
  std::shared_ptr<ImageButton> logo;
  std::shared_ptr<Static> message;

 protected:
  // How long the screen stays on show from its first frame before another may replace it.
  virtual double minimumShowSeconds() const { return 0.0; }
  // The widgets the screen holds besides itself, for setShown. Derived screens add theirs.
  virtual void collectWidgets(std::vector<Widget*>& widgets);
  // The window's logical size.
  int windowWidth() const { return width_; }
  int windowHeight() const { return height_; }

 private:
  int width_ = 0;
  int height_ = 0;
  // A leaf lock (docs/threads.md), taken by listeners under a state's lock.
  std::mutex eventsMutex_;
  std::map<std::string, bool> pendingEvents_;
  // The error state's message at the last ErrorRaised; guarded by eventsMutex_.
  std::string errorMessage_;
  // Shared with the screen's button tasks, which run on the thread that delivers input.
  const std::shared_ptr<ScreenButtonGate> buttonGate_;
  // Render thread: the time of the screen's first frame, negative before it.
  double firstFrameTime_ = -1.0;
  // Last: stops listening before the rest of the screen goes.
  std::optional<ScopedListener<ErrorStateEvents>> errorListener_;
};

}  // namespace updater::states

#endif  // UPDATER_SCREENS_WINDOW_STATE_BASE_H_
