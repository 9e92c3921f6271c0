#include "gui/player_gui.h"

#include <algorithm>
#include <stdexcept>

#include "graphics/abstract_graphics_context.h"
#include "gui/load_memory.h"
#include "gui/player_gui_constants.h"
#include "gui/player_gui_task.h"
#include "gui/widget.h"
#include "window/glfw_message_thread.h"

// Carries cursor changes found off the main thread to the main loop. Shared with the calls it
// posts, so that a call that runs after the root is gone finds no graphics context and does
// nothing. Its mutex is a leaf lock.
class PlayerGUI::CursorRelay : public std::enable_shared_from_this<CursorRelay> {
 public:
  explicit CursorRelay(AbstractGraphicsContext* graphics) : graphics_(graphics) {}

  // Any thread: the main loop shows `kind` soon, unless the main thread sets a cursor first.
  void post(int kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    kind_ = kind;
    if (pending_)
      return;
    pending_ = true;
    GLFWMessageThread::instance().post([relay = shared_from_this()] { relay->apply(); });
  }
  // Main thread: a newer cursor was just set; a change still on its way is stale.
  void cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = false;
  }
  void detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    graphics_ = nullptr;
    pending_ = false;
  }

 private:
  void apply() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_ || !graphics_)
      return;
    pending_ = false;
    graphics_->setCursor(kind_);
  }

  std::mutex mutex_;
  AbstractGraphicsContext* graphics_;
  int kind_ = kCursorArrow;
  bool pending_ = false;
};

PlayerGUI::PlayerGUI(PlayerGUICommandHandler* commandHandler, AbstractGraphicsContext* graphics)
    : commandHandler_(commandHandler),
      textService_(graphics->textService()),
      graphics_(graphics),
      guiThread_(std::this_thread::get_id()),
      mainThread_(std::this_thread::get_id()),
      painter_(this),
      cursorRelay_(std::make_shared<CursorRelay>(graphics)) {
  graphics_->getLogicalSize(width_, height_);
}

PlayerGUI::~PlayerGUI() {
  cursorRelay_->detach();
  std::lock_guard<GUILock> lock(lock_);
  for (Widget* widget : widgets_)
    widget->gui = nullptr;
  widgets_.clear();
  focus_ = hover_ = capture_ = nullptr;
}

namespace {

// The lowest DPI fonts are sized at. The layout assumes at least the 96 DPI of a 1.0 scale (the
// lowest any Windows display has); a display that claims less, down to 1 or 0, would shrink every
// text to nothing.
constexpr int kMinFontDpi = 96;

}  // namespace

GraphicsFont* PlayerGUI::font(const std::string& name) {
  std::lock_guard<GUILock> lock(lock_);
  auto it = fonts_.find(name);
  if (it != fonts_.end())
    return it->second.get();
  const FontDescription description = PlayerGUIConstants::getFont(name);
  std::shared_ptr<GraphicsFont> made;
  if (textService_) {
    std::shared_ptr<AbstractTextServiceFont> face = textService_->createFontFromMemory(
        description.data, description.length, false, description.size,
        std::max(graphics_->dpi(), kMinFontDpi), description.flags);
    if (face)
      made = std::make_shared<GraphicsFont>(std::move(face), graphics_->scale());
  }
  return fonts_.emplace(name, std::move(made)).first->second.get();
}

AbstractSurface* PlayerGUI::surface(const std::string& name) {
  std::lock_guard<GUILock> lock(lock_);
  auto it = surfaces_.find(name);
  if (it != surfaces_.end())
    return it->second.get();
  const ImageBlob blob = PlayerGUIConstants::getSurface(name);
  // Textures can only be made where the OpenGL context is current.
  if (std::this_thread::get_id() != graphics_->drawingThread())
    throw std::runtime_error("only main thread!");
  std::shared_ptr<AbstractSurface> made = loadMemory(graphics_, blob.data, blob.length);
  return surfaces_.emplace(name, std::move(made)).first->second.get();
}

void PlayerGUI::checkWidgetThread() const {
  if (std::this_thread::get_id() == guiThread_.load())
    return;
  if (allowOtherThread_.load() && lock_.heldByCurrentThread())
    return;
  throw std::runtime_error("only main thread!");
}

void PlayerGUI::addWidget(Widget* widget) {
  std::lock_guard<GUILock> lock(lock_);
  widgets_.push_back(widget);
}

void PlayerGUI::removeWidget(Widget* widget) {
  std::lock_guard<GUILock> lock(lock_);
  auto it = std::find(widgets_.begin(), widgets_.end(), widget);
  if (it != widgets_.end())
    widgets_.erase(it);
  for (Widget* other : widgets_)
    other->dirty = true;
  if (capture_ == widget)
    capture_ = nullptr;
  if (hover_ == widget)
    hover_ = nullptr;
  if (focus_ == widget)
    focus_ = nullptr;
  listChanged_ = true;
}

std::vector<Widget*> PlayerGUI::byLayer() {
  std::vector<Widget*> sorted = widgets_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Widget* a, const Widget* b) { return a->layer < b->layer; });
  return sorted;
}

Widget* PlayerGUI::widgetAt() {
  if (capture_)
    return capture_;
  std::lock_guard<GUILock> lock(lock_);
  const std::vector<Widget*> sorted = byLayer();
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    Widget* widget = *it;
    if (widget->visible && widget->enabled && widget->hitTest(mouseX_, mouseY_))
      return widget;
  }
  return nullptr;
}

void PlayerGUI::getSize(int& width, int& height) const {
  width = width_;
  height = height_;
}

void PlayerGUI::changeHover(Widget* widget) {
  if (widget == hover_)
    return;
  if (hover_)
    hover_->onMouseLeave();
  hover_ = widget;
  if (hover_)
    hover_->onMouseEnter();
}

void PlayerGUI::showCursor() {
  int kind = hover_ ? hover_->cursor : kCursorArrow;
  if (kind == kCursorNone)
    kind = kCursorArrow;
  if (std::this_thread::get_id() == mainThread_) {
    cursorRelay_->cancel();
    graphics_->setCursor(kind);
  } else {
    // The render thread re-runs hit testing after the registry changed; the window system's
    // cursor belongs to the main thread.
    cursorRelay_->post(kind);
  }
}

bool PlayerGUI::moveTo(int x, int y) {
  pointerInside_ = true;
  rawX_ = x;
  rawY_ = y;
  mouseX_ = std::max(0, std::min(x, width_ - 1));
  mouseY_ = std::max(0, std::min(y, height_ - 1));
  changeHover(widgetAt());
  const bool consumed = hover_ ? hover_->onMouseMove(rawX_, rawY_) : false;
  // After the widget saw the move, so that a label's link under the pointer shows its hand now.
  showCursor();
  return consumed;
}

template <typename Entry>
bool PlayerGUI::deliver(Entry entry) {
  std::vector<TaskPtr> tasks;
  bool consumed = false;
  {
    std::lock_guard<GUILock> lock(lock_);
    ++delivering_;
    try {
      consumed = entry();
    } catch (...) {
      --delivering_;
      throw;
    }
    if (--delivering_ == 0)
      tasks.swap(deferredTasks_);
  }
  for (const TaskPtr& task : tasks)
    task->Execute(nullptr);
  return consumed;
}

bool PlayerGUI::mouseMove(int x, int y) {
  return deliver([&] { return moveTo(x, y); });
}

void PlayerGUI::clearFocus(int byKeyboard) {
  focusByKeyboard_ = byKeyboard;
  Widget* old = focus_;
  focus_ = nullptr;
  if (old)
    old->onBlur();
}

bool PlayerGUI::mouseButton(int button, bool pressed) {
  return deliver([&] {
    if (!hover_) {
      if (pressed)
        clearFocus(0);
      return false;
    }
    if (!pressed)
      return hover_->onMouseUp(button, rawX_, rawY_);
    focusByKeyboard_ = 0;
    if (hover_ != focus_) {
      Widget* old = focus_;
      focus_ = hover_;
      if (old)
        old->onBlur();
      // The blur may have released a capture and so moved the hover.
      if (focus_)
        focus_->onFocus();
    }
    return hover_ ? hover_->onMouseDown(button, rawX_, rawY_) : false;
  });
}

bool PlayerGUI::scroll(double dx, double dy) {
  return deliver([&] {
    showCursor();
    return hover_ ? hover_->onScroll(dx, dy) : false;
  });
}

bool PlayerGUI::key(int key, int scancode, int action, int mods) {
  constexpr int kKeyTab = 258;
  return deliver([&] {
    if (key == kKeyTab && action == 0 && (mods == 0 || mods == 1)) {
      if (focusNext(mods == 1))
        return true;
    }
    if (!focus_)
      return false;
    return action != 0 ? focus_->onKeyDown(key, scancode, mods)
                       : focus_->onKeyUp(key, scancode, mods);
  });
}

bool PlayerGUI::character(unsigned codepoint) {
  return deliver([&] { return focus_ ? focus_->onChar(codepoint) : false; });
}

void PlayerGUI::pointerLeft() {
  deliver([&] {
    pointerInside_ = false;
    setHover(nullptr);
    return false;
  });
}

void PlayerGUI::setCapture(Widget* widget) {
  std::lock_guard<GUILock> lock(lock_);
  if (widget == capture_)
    return;
  if (capture_ && capture_ == hover_) {
    Widget* old = hover_;
    hover_ = nullptr;
    old->onMouseLeave();
  }
  capture_ = widget;
  if (widget) {
    changeHover(widget);
  } else {
    changeHover(widgetAt());
  }
}

void PlayerGUI::setFocus(Widget* widget, int byKeyboard) {
  std::lock_guard<GUILock> lock(lock_);
  focusByKeyboard_ = byKeyboard;
  if (widget == focus_)
    return;
  Widget* old = focus_;
  focus_ = widget;
  if (old)
    old->onBlur();
  if (widget)
    widget->onFocus();
}

void PlayerGUI::setHover(Widget* widget) {
  std::lock_guard<GUILock> lock(lock_);
  changeHover(widget);
}

void PlayerGUI::setEnabled(Widget* widget, bool enabled) {
  std::lock_guard<GUILock> lock(lock_);
  widget->enabled = enabled;
  widget->dirty = true;
  if (!enabled && widget == focus_)
    clearFocus(0);
}

bool PlayerGUI::focusNext(bool reverse) {
  std::lock_guard<GUILock> lock(lock_);
  if (widgets_.empty())
    return false;
  auto candidate = [](const Widget* w) { return w->focusable && w->visible && w->enabled; };
  auto moveFocus = [&](Widget* next) {
    focusByKeyboard_ = 1;
    if (next != focus_) {
      Widget* old = focus_;
      focus_ = next;
      if (old)
        old->onBlur();
      next->onFocus();
    }
    next->dirty = true;
    return true;
  };
  if (!focus_) {
    for (Widget* widget : widgets_) {
      if (candidate(widget))
        return moveFocus(widget);
    }
    clearFocus(1);
    return false;
  }
  if (focus_->wantsTab)
    return false;
  const int count = static_cast<int>(widgets_.size());
  auto it = std::find(widgets_.begin(), widgets_.end(), focus_);
  int i = it == widgets_.end() ? 0 : static_cast<int>(it - widgets_.begin());
  for (int step = 0; step < count; ++step) {
    i = reverse ? (i == 0 ? count - 1 : i - 1) : (i + 1 == count ? 0 : i + 1);
    if (candidate(widgets_[i]))
      return moveFocus(widgets_[i]);
  }
  clearFocus(1);
  return false;
}

void PlayerGUI::runTask(const TaskPtr& task) {
  if (!task)
    return;
  if (PlayerGUITask* guiTask = task->asPlayerGUITask())
    guiTask->gui = this;
  // delivering_ belongs to the lock's holder; ask whether that is this thread first.
  if (lock_.heldByCurrentThread() && delivering_ > 0) {
    deferredTasks_.push_back(task);
    return;
  }
  task->Execute(nullptr);
}

bool PlayerGUI::update(const GUIFrameInfo& frame) {
  std::lock_guard<GUILock> lock(lock_);
  guiThread_.store(std::this_thread::get_id());
  bool redraw = false;
  size_t i = 0;
  while (i < widgets_.size()) {
    Widget* widget = widgets_[i];
    const bool wasVisible = widget->visible;
    const bool wants = widget->update(frame);
    if (i < widgets_.size() && widgets_[i] == widget) {
      if ((wants && widget->visible) || (wasVisible && !widget->visible))
        redraw = true;
      ++i;
      continue;
    }
    // The update created or destroyed widgets before this one, or destroyed this one: go on after
    // it, or at the widget that took its place.
    redraw = true;
    auto it = std::find(widgets_.begin(), widgets_.end(), widget);
    if (it != widgets_.end())
      i = static_cast<size_t>(it - widgets_.begin()) + 1;
  }
  return redraw;
}

void PlayerGUI::render(AbstractGraphicsContext* graphics) {
  std::lock_guard<GUILock> lock(lock_);
  graphics->setDrawingThread(std::this_thread::get_id());
  graphics->getLogicalSize(width_, height_);
  constexpr int kLayoutPasses = 3;
  for (int pass = 0; pass < kLayoutPasses; ++pass) {
    for (size_t i = 0; i < widgets_.size(); ++i) {
      Widget* widget = widgets_[i];
      if (!widget->visible)
        continue;
      widget->layout(graphics);
      widget->applyAnchors(width_, height_);
      widget->afterLayout(graphics);
    }
  }
  if (listChanged_) {
    listChanged_ = false;
    // Hover follows the changed registry; not while the pointer is away from the window.
    if (pointerInside_)
      moveTo(rawX_, rawY_);
  }
  for (Widget* widget : byLayer()) {
    if (!widget->visible)
      continue;
    widget->draw(graphics);
    widget->dirty = false;
  }
}
