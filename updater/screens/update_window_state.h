#ifndef UPDATER_SCREENS_UPDATE_WINDOW_STATE_H_
#define UPDATER_SCREENS_UPDATE_WINDOW_STATE_H_

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "gui/image_button.h"
#include "gui/static.h"
#include "updater/screens/window_state_base.h"
#include "updater/state/update_state_events.h"
#include "updater/tasks/download_line.h"
#include "updater/tasks/update_screen_reaction.h"

namespace updater::states {

// The update's progress: a turning ring with the percentage in it and a message line that follows
// the update ("Checking updates...", "Downloading updates, please wait...", "Everything is
// ready") and says so while another launcher holds the install folder. Below the ring, while files
// download, a muted line tells the bytes fetched of the bytes to fetch and the speed. It turns the
// update state's events into the workflow's next tasks, and after all is done queues the task that
// starts the player and closes the window.
//
// Threads: as WindowStateBase; the update state's events arrive on pool workers and only record
// marks or queue tasks; every widget change happens in update on the GUI thread.
class UpdateWindowState final : public WindowStateBase {
 public:
  using Clock = std::chrono::steady_clock;

  explicit UpdateWindowState(UpdaterWindow* window);

  const char* screenName() const override { return "update"; }

  // The percentage, the message, the download line and the ring, then the base's error check; true
  // when a text changed or the base made the error screen. The ring's turn alone asks for no
  // redraw.
  bool update(const GUIFrameInfo& frame) override;
  // update, with the time the download line and the ring go by.
  bool updateAt(const GUIFrameInfo& frame, Clock::time_point now);
  void stopListening() override;

  // Turns the ring as the time `now` asks: at most once per 17 ms, faster for 2.5 s and slower for
  // 2.5 s in a 5-second cycle.
  void advanceRing(Clock::time_point now);

  Clock::time_point lastStep;
  Clock::time_point cycleStart;
  std::shared_ptr<ImageButton> ring;
  std::shared_ptr<Static> percent;
  // Hidden while it has nothing to say.
  std::shared_ptr<Static> downloadLine;

 protected:
  void collectWidgets(std::vector<Widget*>& widgets) override;

 private:
  tasks::UpdateScreenReaction reaction_;
  tasks::DownloadLine downloadText_;
  bool downloadLineShown_ = false;
  // Last: stops listening before the rest of the screen goes.
  std::optional<ScopedListener<UpdateStateEvents>> updateListener_;
};

}  // namespace updater::states

#endif  // UPDATER_SCREENS_UPDATE_WINDOW_STATE_H_
