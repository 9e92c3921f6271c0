#ifndef GUI_PLAYER_GUI_H_
#define GUI_PLAYER_GUI_H_

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/abstract_surface.h"
#include "graphics/graphics_font.h"
#include "gui/gui_lock.h"
#include "gui/painter.h"
#include "runtime/task_base.h"
#include "window/window_gui.h"

class AbstractGraphicsContext;
class AbstractTextService;
class PlayerGUICommandHandler;
class Widget;

// The root of the widget system of one window: the registry of live widgets (in creation order,
// not owning them), the fonts and surfaces made from the skin catalogue, the pointer (hover and
// capture) and the keyboard focus.
//
// Threads and locks:
// - The GUI thread, the only one that may create widgets, is the constructing thread until the
//   first update, then the thread that calls update (the render thread). Another thread may create
//   widgets only while it holds the GUI lock and allowOtherThread is set (the screen hand-over).
// - The GUI lock (recursive) guards the registry and everything reached from it. update, render
//   and every input entry take it; the window calls them with its own lock held, so the order is
//   window lock, then GUI lock. Tasks that widgets activate during input run after the entry has
//   let go of the GUI lock, on the same thread, before the entry returns.
// - Cursor changes reach the window system on the constructing thread (the main thread, which
//   delivers input); a change found on any other thread is handed to the main loop.
class PlayerGUI : public WindowGUI {
 public:
  PlayerGUI(PlayerGUICommandHandler* commandHandler, AbstractGraphicsContext* graphics);
  // Widgets still registered are detached, not deleted: their owners delete them, and their
  // destructors then leave the gone root alone.
  ~PlayerGUI() override;

  PlayerGUI(const PlayerGUI&) = delete;
  PlayerGUI& operator=(const PlayerGUI&) = delete;

  // The skin's font or surface of this name, made on first use and kept until the root goes; null
  // when it cannot be made, and then for good. Fonts are sized at the graphics context's DPI, and
  // at no less than 96. An unknown name throws "bad". A surface is made
  // only on the thread that draws (the OpenGL context's); elsewhere a miss throws
  // "only main thread!".
  GraphicsFont* font(const std::string& name);
  AbstractSurface* surface(const std::string& name);

  // Called by widget constructors and destructors.
  void addWidget(Widget* widget);
  void removeWidget(Widget* widget);
  // Throws "only main thread!" unless the calling thread may create widgets now.
  void checkWidgetThread() const;

  bool update(const GUIFrameInfo& frame) override;
  void render(AbstractGraphicsContext* graphics) override;

  bool mouseMove(int x, int y) override;
  bool mouseButton(int button, bool pressed) override;
  bool scroll(double dx, double dy) override;
  bool key(int key, int scancode, int action, int mods) override;
  bool character(unsigned codepoint) override;
  void pointerLeft() override;

  void setCapture(Widget* widget);
  bool isCaptured(const Widget* widget) const { return capture_ == widget; }
  void setFocus(Widget* widget, int byKeyboard);
  void setHover(Widget* widget);
  void setEnabled(Widget* widget, bool enabled);
  bool focusNext(bool reverse);
  // The captured widget, else the topmost visible and enabled widget under the pointer.
  Widget* widgetAt();
  void getSize(int& width, int& height) const;
  // Runs the task and its successors inline on this thread (a PlayerGUITask learns its root).
  void runTask(const TaskPtr& task);

  GUILock& lock() { return lock_; }
  void setAllowOtherThread(bool allow) { allowOtherThread_.store(allow); }
  bool allowOtherThread() const { return allowOtherThread_.load(); }

  Widget* focus() const { return focus_; }
  Widget* hover() const { return hover_; }
  Widget* capture() const { return capture_; }
  int focusByKeyboard() const { return focusByKeyboard_; }
  int mouseX() const { return mouseX_; }
  int mouseY() const { return mouseY_; }
  PlayerGUICommandHandler* commandHandler() const { return commandHandler_; }
  AbstractGraphicsContext* graphics() const { return graphics_; }
  Painter& painter() { return painter_; }
  std::thread::id guiThread() const { return guiThread_.load(); }
  // The registry, in creation order. Under the GUI lock.
  const std::vector<Widget*>& widgets() const { return widgets_; }

 private:
  class CursorRelay;

  // Runs one input entry under the GUI lock, then the tasks it activated.
  template <typename Entry>
  bool deliver(Entry entry);
  bool moveTo(int x, int y);
  void changeHover(Widget* widget);
  void clearFocus(int byKeyboard);
  void showCursor();
  std::vector<Widget*> byLayer();

  int width_ = 0;
  int height_ = 0;
  int rawX_ = -1;
  int rawY_ = -1;
  int mouseX_ = -1;
  int mouseY_ = -1;
  PlayerGUICommandHandler* commandHandler_;
  AbstractTextService* textService_;
  std::map<std::string, std::shared_ptr<AbstractSurface>> surfaces_;
  std::map<std::string, std::shared_ptr<GraphicsFont>> fonts_;
  std::vector<Widget*> widgets_;
  GUILock lock_;
  std::atomic<bool> allowOtherThread_{false};
  bool listChanged_ = false;
  // A pointer position arrived since the pointer last left.
  bool pointerInside_ = false;
  Widget* focus_ = nullptr;
  int focusByKeyboard_ = 0;
  Widget* capture_ = nullptr;
  Widget* hover_ = nullptr;
  AbstractGraphicsContext* graphics_;
  std::atomic<std::thread::id> guiThread_;
  const std::thread::id mainThread_;
  Painter painter_;
  std::shared_ptr<CursorRelay> cursorRelay_;
  // Input entries running on the thread that holds the lock, and the tasks they activated.
  int delivering_ = 0;
  std::vector<TaskPtr> deferredTasks_;
};

#endif  // GUI_PLAYER_GUI_H_
