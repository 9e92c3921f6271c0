/*
 * Test doubles for the window code: a GUI root and a main window whose hooks turn each call into a
 * line of text in a shared EventLog, plus a polling wait. The hooks may run on the main or the
 * render thread while a test reads, so the log locks around each access and the counters are
 * atomics. Both recorders hold only a raw pointer to the log, which must outlive them.
 */
#include "tests/window/test_window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "graphics/abstract_graphics_context.h"
#include "platform/thread_identity.h"

void EventLog::add(const std::string& event) {
  std::lock_guard<std::mutex> lock(lock_);
  events_.push_back(event);
}

// Returns a copy made under the lock, so a caller can iterate it while other threads go on adding.
std::vector<std::string> EventLog::events() const {
  std::lock_guard<std::mutex> lock(lock_);
  return events_;
}

// Takes no lock itself: indexOf locks, and the mutex is not recursive.
bool EventLog::contains(const std::string& event) const {
  return indexOf(event) >= 0;
}

int EventLog::indexOf(const std::string& event) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = std::find(events_.begin(), events_.end(), event);
  return it == events_.end() ? -1 : static_cast<int>(it - events_.begin());
}

RecordingGUI::~RecordingGUI() {
  log_->add("gui released");
}

bool RecordingGUI::update(const GUIFrameInfo& frame) {
  ++updates;
  lastFrameWidth = frame.width;
  return wantsRedraw.load();
}

void RecordingGUI::render(AbstractGraphicsContext* graphics) {
  graphics->setDrawingThread(std::this_thread::get_id());
  ++renders;
}

bool RecordingGUI::mouseMove(int x, int y) {
  log_->add("move " + std::to_string(x) + "," + std::to_string(y));
  return true;
}

bool RecordingGUI::mouseButton(int button, bool pressed) {
  log_->add("button " + std::to_string(button) + (pressed ? " pressed" : " released"));
  return true;
}

// The casts drop the fraction towards zero, so an offset of -0.5 is logged as 0 and -2.0 as -2.
bool RecordingGUI::scroll(double dx, double dy) {
  log_->add("scroll " + std::to_string(static_cast<int>(dx)) + "," +
            std::to_string(static_cast<int>(dy)));
  return true;
}

bool RecordingGUI::key(int key, int /*scancode*/, int action, int /*mods*/) {
  log_->add("key " + std::to_string(key) + " action " + std::to_string(action));
  return true;
}

bool RecordingGUI::character(unsigned codepoint) {
  log_->add("char " + std::to_string(codepoint));
  return true;
}

void RecordingGUI::pointerLeft() {
  log_->add("pointer left");
}

void TestWindow::onCommand(int id) {
  log_->add("command " + std::to_string(id));
}

void TestWindow::onInit() {
  log_->add(glfwGetCurrentContext() == glfwWindow() ? "init" : "init without context");
}

void TestWindow::onRenderStart() {
  log_->add("render start on " + platform::CurrentThreadName());
}

void TestWindow::onRenderStop() {
  log_->add("render stop");
}

// Lookups match whole strings, so a test that finds plain "destroy" has also shown that no render
// thread was left and that the context was current.
void TestWindow::onDestroy() {
  log_->add(std::string("destroy") + (RenderThreadExists() ? " with render thread" : "") +
            (glfwGetCurrentContext() == glfwWindow() ? "" : " without context"));
}

std::shared_ptr<WindowGUI> TestWindow::createGUI(PlayerGUICommandHandler* handler,
                                                 GraphicsContextOpenGLGLFW* /*graphics*/) {
  handler_ = handler;
  auto gui = std::make_shared<RecordingGUI>(log_);
  // A plain pointer that does not keep the GUI alive: it dangles once the last shared_ptr is gone.
  recording_ = gui.get();
  return gui;
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the clock, so it runs at least once even with a wait of 0
  // seconds.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
