#ifndef UPDATER_TASKS_UPDATER_WINDOW_INTERFACE_H_
#define UPDATER_TASKS_UPDATER_WINDOW_INTERFACE_H_

#include <string>

namespace updater {

class UpdaterApi;

// The screens the workflow asks for. The error screen is not among them: screens make it
// themselves when the error state changes.
enum class Screen {
  kLoading,
  kFirewall,
  kFolder,
  kUpdate,
};

// What the workflow tasks need from the updater window: the model, the run's branch and
// pass-through arguments, screen switches and closing. The window (or a stand-in host) outlives
// every task, because the model's pool is stopped and joined before it goes.
class UpdaterWindowInterface {
 public:
  virtual ~UpdaterWindowInterface() = default;

  virtual UpdaterApi& model() = 0;
  // The update branch, empty when none was given. Any thread; fixed before the run starts.
  virtual std::string branch() const = 0;
  // The program's own arguments, each quoted and followed by a space; empty when there were none.
  // Any thread; fixed before the run starts.
  virtual std::string arguments() const = 0;

  // Makes `screen` the one shown from the next frame on; a screen still pending is dropped. Any
  // thread: the implementation follows the GUI's hand-over rules itself.
  virtual void showScreen(Screen screen) = 0;
  // Asks the window to close; the message loop ends and the program exits normally. Any thread.
  virtual void requestClose() = 0;
};

}  // namespace updater

#endif  // UPDATER_TASKS_UPDATER_WINDOW_INTERFACE_H_
