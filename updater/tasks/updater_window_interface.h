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
//
// The lock rule: a listener of the model's states (the screens, the host's stand-ins for them)
// never takes the GUI or the window lock and never calls showScreen. It may only record what
// happened and queue tasks. Screens are replaced, and so stop listening, while the GUI lock is
// held, and removing a listener waits for its calls under way: a listener that waited for the GUI
// lock would wait for itself.
class UpdaterWindowInterface {
 public:
  virtual ~UpdaterWindowInterface() = default;

  virtual UpdaterApi& model() = 0;
  // The update branch, empty when none was given. Any thread; set before the first task runs.
  virtual std::string branch() const = 0;
  // The program's own arguments, each quoted and followed by a space; empty when there were none.
  // Any thread; set before the first task runs.
  virtual std::string arguments() const = 0;

  // Makes `screen` the one shown from the next frame on; a screen still pending is dropped. Does
  // nothing once the window's teardown has begun. Any thread but a listener's call (see above): the
  // implementation follows the GUI's hand-over rules itself.
  virtual void showScreen(Screen screen) = 0;
  // Asks the window to close; the message loop wakes and ends, and the program exits normally. Any
  // thread, a pool worker included.
  virtual void requestClose() = 0;
};

}  // namespace updater

#endif  // UPDATER_TASKS_UPDATER_WINDOW_INTERFACE_H_
