#ifndef UPDATER_HEADLESS_HEADLESS_UPDATER_HOST_H_
#define UPDATER_HEADLESS_HEADLESS_UPDATER_HOST_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "updater/state/error_state_events.h"
#include "updater/state/i_listener_base.h"
#include "updater/state/update_state_events.h"
#include "updater/tasks/download_line.h"
#include "updater/tasks/update_screen_reaction.h"
#include "updater/tasks/updater_api.h"
#include "updater/tasks/updater_window_interface.h"

namespace updater {

// How a host without a window answers the questions the screens would ask.
struct HeadlessAnswers {
  // The firewall question: true runs "Yes" (the elevated firewall mode, then the folder step),
  // false runs "No" (the folder step alone).
  bool addFirewallRule = false;
  // The folder question, given the offered keys in the order the screen shows them. Returns the
  // key of the button to press, or nothing to close the window instead. Unset: nothing.
  std::function<std::optional<std::string>(const std::vector<std::string>&)> chooseFolder;
  // Each screen text, as the screens would show it. Called on the host's thread. Unset: nothing.
  std::function<void(const std::string&)> show;
  // The update screen's download line (tasks::DownloadLine), at most once a second while files
  // download: its text, or an empty one when it goes. Called on the host's thread. Unset: no line,
  // as for an output that no one watches.
  std::function<void(const std::string&)> showDownloadLine;
};

// How a headless run ended.
enum class HeadlessOutcome {
  kPlayerStarted,     // every file in place, the player started, the window asked to close
  kPlayerNotStarted,  // every file in place, but the player could not be started
  kError,             // the error screen was reached (its message is in the report)
  kNoFolderChosen,    // the folder question was left without an answer
};

struct HeadlessReport {
  HeadlessOutcome outcome = HeadlessOutcome::kError;
  // The screens in the order they became current; "error" for the error screen.
  std::vector<std::string> screens;
  // What the folder screen offered, when it was shown.
  std::vector<std::string> offeredFolders;
  std::string errorMessage;
  // Every percentage shown, in order.
  std::vector<uint32_t> progress;
};

// Stands in for the updater window until it exists: owns the model, runs the workflow from its
// first task and plays the screens' part, so that a whole update runs without a window.
//
// Threads: construct, run and destroy on one thread, which plays the main and GUI thread: it swaps
// screens in, answers their questions and runs their buttons' tasks inline, as the window's
// threads would. Pool workers call showScreen, requestClose and the listeners; those only record
// what happened and wake the host's thread (and, as the update screen does, queue tasks).
class HeadlessUpdaterHost : public UpdaterWindowInterface,
                            public tasks::EventMarks,
                            public states::IListenerBase<states::UpdateStateEvents>,
                            public states::IListenerBase<states::ErrorStateEvents> {
 public:
  HeadlessUpdaterHost(std::string branch, std::string arguments, HeadlessAnswers answers);
  // Removes the listeners, then stops the pool (aborting and joining) before the model goes.
  ~HeadlessUpdaterHost() override;

  HeadlessUpdaterHost(const HeadlessUpdaterHost&) = delete;
  HeadlessUpdaterHost& operator=(const HeadlessUpdaterHost&) = delete;

  // Starts the run (loading screen, delayed clean-up of ".remove" files, firewall check) and
  // returns once the window would close. Once only.
  HeadlessReport run();

  // UpdaterWindowInterface:
  UpdaterApi& model() override { return model_; }
  std::string branch() const override { return branch_; }
  std::string arguments() const override { return arguments_; }
  void showScreen(Screen screen) override;
  void requestClose() override;

  // The screens' listeners: pool threads, with the state's lock held. The update screen's events
  // go to the reaction the window's update screen uses, once that screen has been made.
  void onEvent(states::UpdateStateEvents event) override;
  void onEvent(states::ErrorStateEvents event) override;

  // Any thread; each takes mutex_ itself. Marking wakes the host's thread.
  bool takeEvent(const std::string& name) override;
  void markEvent(const std::string& name) override;

 private:
  // Host thread: makes the pending screen current and plays its part. False when the run ends.
  bool enterScreen(Screen screen, HeadlessReport& report);
  // Host thread: the update screen's per-frame work on the events it recorded.
  void updateScreen(HeadlessReport& report);
  void show(const std::string& text);

  const std::string branch_;
  const std::string arguments_;
  const HeadlessAnswers answers_;
  UpdaterApi model_;
  tasks::UpdateScreenReaction reaction_;
  tasks::DownloadLine downloadLine_;

  // A leaf lock in the order of docs/threads.md: guards the recorded events and the screen.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Screen> pending_;
  std::map<std::string, bool> events_;
  bool closeRequested_ = false;
  // Set when the update screen is made; its listener acts only from then on.
  bool updateScreenMade_ = false;
  // Host thread only.
  bool readyShown_ = false;
  bool onUpdateScreen_ = false;
};

}  // namespace updater

#endif  // UPDATER_HEADLESS_HEADLESS_UPDATER_HOST_H_
