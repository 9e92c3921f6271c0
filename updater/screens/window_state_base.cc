#include "updater/screens/window_state_base.h"

#include <utility>

#include "gui/atlas_regions.h"
#include "gui/button.h"
#include "gui/player_gui.h"
#include "updater/screens/error_window_state.h"
#include "updater/screens/updater_window.h"
#include "updater/tasks/updater_api.h"

namespace updater::states {

namespace {

constexpr char kErrorEvent[] = "error";
constexpr Color kWhite = 0xffffffff;
constexpr Color kTransparent = 0x00000000;
constexpr Color kButtonHover = 0xff3e78fb;
constexpr int kButtonHeight = 55;

}  // namespace

struct ScreenButtonGate {
  // The screen made a button task.
  std::atomic<bool> buttons{false};
  // The screen has been on show long enough to take its buttons.
  std::atomic<bool> open{false};
  // A button of the screen ran its task.
  std::atomic<bool> used{false};
};

namespace {

// Runs its task only for the first button activated on its screen once the screen takes buttons.
class ScreenButtonTask final : public TaskBase {
 public:
  ScreenButtonTask(std::shared_ptr<ScreenButtonGate> gate, TaskPtr task)
      : gate_(std::move(gate)), task_(std::move(task)) {}

  bool process() override {
    if (!gate_->open.load() || gate_->used.exchange(true))
      return true;
    return task_->Execute(nullptr);
  }

 private:
  const std::shared_ptr<ScreenButtonGate> gate_;
  const TaskPtr task_;
};

}  // namespace

WindowStateBase::WindowStateBase(UpdaterWindow* owner)
    : Widget(owner->screenGUI()), window(owner), buttonGate_(std::make_shared<ScreenButtonGate>()) {
  owner->logicalSize(width_, height_);
  // The screen spans the window but is never hit itself: only its widgets take input.
  width = width_;
  height = height_;
  gui->setEnabled(this, false);
  background = std::make_shared<ImageButton>(this, 0, gui->surface("updater"), kUpdaterBackground,
                                             AtlasRegion{}, AtlasRegion{}, AtlasRegion{});
  background->x = 0;
  background->y = 0;
  gui->setEnabled(background.get(), false);
  errorListener_.emplace(window->model().errorState(),
                         [this](ErrorStateEvents event) { WindowStateBase::onEvent(event); });
}

WindowStateBase::~WindowStateBase() = default;

void WindowStateBase::onEvent(ErrorStateEvents event) {
  if (event != ErrorStateEvents::ErrorRaised)
    return;
  // Read here, where the error state's lock is held already: the GUI thread must not wait for a
  // state's lock while it holds the GUI lock.
  std::string message = window->model().errorState().getError();
  // Not through markEvent: workers must not dispatch through a screen that may be on its way out.
  std::lock_guard<std::mutex> lock(eventsMutex_);
  errorMessage_ = std::move(message);
  pendingEvents_[kErrorEvent] = true;
}

void WindowStateBase::showLogo() {
  logo = std::make_shared<ImageButton>(this, 0, gui->surface("updater"), kUpdaterWordmark,
                                       AtlasRegion{}, AtlasRegion{}, AtlasRegion{});
  logo->x = (width_ - kUpdaterWordmark.w) / 2;
  logo->y = height_ / 3 - kUpdaterWordmark.h / 2;
}

void WindowStateBase::setMessage(const std::string& text) {
  message.reset();
  message = std::make_shared<Static>(this, text, 2, gui->font("default"), kWhite, Static::kPlain,
                                     nullptr);
  message->x = 0;
  message->y = height_ / 2;
  message->markLayout();
  message->width = width_;
}

std::string WindowStateBase::messageText() const {
  if (!message)
    return std::string();
  return message->currentText.empty() ? message->sourceText : message->currentText;
}

void WindowStateBase::markEvent(const std::string& name) {
  std::lock_guard<std::mutex> lock(eventsMutex_);
  pendingEvents_[name] = true;
}

bool WindowStateBase::takeEvent(const std::string& name) {
  std::lock_guard<std::mutex> lock(eventsMutex_);
  const auto found = pendingEvents_.find(name);
  if (found == pendingEvents_.end())
    return false;
  const bool marked = found->second;
  found->second = false;
  return marked;
}

bool WindowStateBase::update(const GUIFrameInfo& /*frame*/) {
  if (!visible || !takeEvent(kErrorEvent))
    return false;
  std::string message;
  {
    std::lock_guard<std::mutex> lock(eventsMutex_);
    message = errorMessage_;
  }
  UpdaterWindow* owner = window;
  if (!owner->handOverScreen(
          [owner, &message] { return std::make_shared<ErrorWindowState>(owner, message); }))
    return false;
  owner->endRunOnErrorScreen();
  return true;
}

void WindowStateBase::setShown(bool shown) {
  std::vector<Widget*> widgets;
  collectWidgets(widgets);
  visible = shown;
  // A button the pointer pressed keeps the capture while hidden: its release must not act.
  if (!shown)
    buttonGate_->open.store(false);
  for (Widget* widget : widgets) {
    widget->visible = shown;
    widget->dirty = true;
  }
}

bool WindowStateBase::onFrameShown(double time) {
  if (firstFrameTime_ < 0.0)
    firstFrameTime_ = time;
  if (buttonGate_->open.load() || time - firstFrameTime_ < kSettleSeconds)
    return false;
  buttonGate_->open.store(true);
  return buttonGate_->buttons.load();
}

bool WindowStateBase::takesButtons() const {
  return buttonGate_->open.load();
}

bool WindowStateBase::shownLongEnough(double time) const {
  return firstFrameTime_ >= 0.0 && time - firstFrameTime_ >= minimumShowSeconds();
}

void WindowStateBase::stopListening() {
  if (errorListener_)
    errorListener_->stop();
}

void WindowStateBase::collectWidgets(std::vector<Widget*>& widgets) {
  for (Widget* widget : {static_cast<Widget*>(background.get()), static_cast<Widget*>(logo.get()),
                         static_cast<Widget*>(message.get())}) {
    if (widget)
      widgets.push_back(widget);
  }
}

void WindowStateBase::applyButtonStyle(Button& button) const {
  button.flat = true;
  button.outlineKind = true;
  button.borderWidth = 1;
  button.borderColor = kWhite;
  button.setBackground(kTransparent);
  button.setBackgroundHover(kButtonHover);
  button.width = buttonWidth;
  button.height = kButtonHeight;
}

TaskPtr WindowStateBase::buttonTask(TaskPtr task) const {
  buttonGate_->buttons.store(true);
  return std::make_shared<ScreenButtonTask>(buttonGate_, std::move(task));
}

}  // namespace updater::states
