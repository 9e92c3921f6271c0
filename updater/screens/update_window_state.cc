#include "updater/screens/update_window_state.h"

#include <cmath>
#include <string>

#include "gui/atlas_regions.h"
#include "gui/player_gui.h"
#include "gui/player_gui_constants.h"
#include "updater/screens/updater_window.h"
#include "updater/tasks/screen_texts.h"

namespace updater::states {

namespace {

constexpr Color kWhite = 0xffffffff;
constexpr int kPercentGap = 20;
constexpr int kPercentHeight = 10;
// Between the ring's lower edge and the download line.
constexpr int kDownloadLineGap = 18;
// The download line changes at most this often.
constexpr auto kDownloadLineInterval = std::chrono::milliseconds(250);
constexpr long kCycleMs = 5000;
constexpr long kHalfCycleMs = 2500;
constexpr long kMinStepMs = 16;
constexpr double kMinTurn = 0.020943951;
constexpr double kFullTurn = 2.0 * 3.14159265358979323846;

long MillisecondsBetween(UpdateWindowState::Clock::time_point from,
                         UpdateWindowState::Clock::time_point to) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}  // namespace

UpdateWindowState::UpdateWindowState(UpdaterWindow* window)
    : WindowStateBase(window),
      reaction_(window, this),
      downloadText_(window->model().downloadMeter(), kDownloadLineInterval) {
  AbstractSurface* art = gui->surface("updater");
  ring = std::make_shared<ImageButton>(this, 0, art, kUpdaterProgressRing, AtlasRegion{},
                                       AtlasRegion{}, AtlasRegion{});
  percent = std::make_shared<Static>(this, " ", 2, gui->font("updater-bold"), kWhite,
                                     Static::kPlain, nullptr);
  showLogo();
  setMessage(tasks::kCheckingText);

  const int top = (windowHeight() / 3) * 2 + kPercentGap;
  percent->x = 0;
  percent->y = top;
  percent->markLayout();
  percent->width = windowWidth();
  percent->height = kPercentHeight;
  ring->centreAt(windowWidth() / 2, top + percent->height / 2);
  gui->setEnabled(ring.get(), false);

  downloadLine =
      std::make_shared<Static>(this, " ", 2, gui->font("default"),
                               PlayerGUIConstants::getColor("white-125"), Static::kPlain, nullptr);
  downloadLine->x = 0;
  downloadLine->y = ring->y + ring->height + kDownloadLineGap;
  downloadLine->width = windowWidth();
  downloadLine->visible = false;

  lastStep = cycleStart = Clock::now();
  updateListener_.emplace(window->model().updateState(),
                          [this](UpdateStateEvents event) { reaction_.onEvent(event); });
}

bool UpdateWindowState::update(const GUIFrameInfo& frame) {
  return updateAt(frame, Clock::now());
}

bool UpdateWindowState::updateAt(const GUIFrameInfo& frame, Clock::time_point now) {
  if (!visible)
    return false;  // the marks wait until the window makes this screen current
  percent->centreAt(ring->x + ring->width / 2, ring->y + ring->height / 2);
  const tasks::UpdateScreenReaction::Frame changes = reaction_.step();
  if (changes.folderBusy || changes.folderFree) {
    message->setText(changes.folderFree ? tasks::kCheckingText : tasks::kWaitingText);
    message->markLayout();
  }
  if (changes.progress) {
    percent->setText(std::to_string(*changes.progress) + "%");
    percent->markLayout();
  }
  if (changes.listReady) {
    message->setText(tasks::kDownloadingText);
    message->markLayout();
  }
  if (changes.allDone) {
    message->setText(tasks::kReadyText);
    message->markLayout();
  }
  bool lineChanged = false;
  if (const std::optional<std::string> line = downloadText_.step(now, changes.allDone)) {
    lineChanged = true;
    downloadLineShown_ = !line->empty();
    downloadLine->visible = downloadLineShown_;
    downloadLine->dirty = true;
    if (!line->empty()) {
      downloadLine->setText(*line);
      downloadLine->markLayout();
    }
  }
  advanceRing(now);
  const bool madeErrorScreen = WindowStateBase::update(frame);
  return madeErrorScreen || changes.changed() || lineChanged;
}

void UpdateWindowState::advanceRing(Clock::time_point now) {
  long sinceCycle = MillisecondsBetween(cycleStart, now);
  if (sinceCycle > kCycleMs) {
    // After a stall of more than a cycle the ring goes on at the point of the cycle it has reached,
    // never below its least speed (a point past the cycle's end would turn it backwards).
    sinceCycle %= kCycleMs;
    cycleStart = now - std::chrono::milliseconds(sinceCycle);
  }
  // Milliseconds are truncated, so 16.9 counts as 16 and waits. lastStep stays as it was, so the
  // wait adds up over frames.
  if (MillisecondsBetween(lastStep, now) <= kMinStepMs)
    return;
  // Speed rises to 2500 at mid-cycle and falls back: 1000 ms and 4000 ms both give 1000. At the
  // peak a step adds 2500 / 50000 = 0.05 of a turn, about 0.314 rad, plus kMinTurn; at either end
  // only kMinTurn is left. The step ignores how long ago the last one was, so fewer frames turn
  // the ring more slowly.
  const long speed = sinceCycle <= kHalfCycleMs ? sinceCycle : kCycleMs - sinceCycle;
  const float rising = static_cast<float>(speed) / 50000.0f * 2.0f * 3.14159265f;
  // Kept within one turn: a float that grew for hours would turn the ring in coarse steps.
  ring->rotation = static_cast<float>(
      std::fmod(static_cast<double>(ring->rotation) + static_cast<double>(rising) + kMinTurn,
                kFullTurn));
  lastStep = now;
}

// Ends both subscriptions: the update listener here, the error listener in the base. Without the
// base call a replaced screen would still receive errors.
void UpdateWindowState::stopListening() {
  if (updateListener_)
    updateListener_->stop();
  WindowStateBase::stopListening();
}

void UpdateWindowState::collectWidgets(std::vector<Widget*>& widgets) {
  WindowStateBase::collectWidgets(widgets);
  widgets.push_back(ring.get());
  widgets.push_back(percent.get());
  // Shown with the screen only while it has a text.
  if (downloadLineShown_)
    widgets.push_back(downloadLine.get());
}

}  // namespace updater::states
