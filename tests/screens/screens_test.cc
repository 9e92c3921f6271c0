// The updater window and its screens in this process, in a real window with its render thread,
// without the workflow's first tasks: the test asks for screens as the workflow would and reads
// the widgets back under the window's locks; worker threads switch screens while the window
// system delivers input and the window is closed.

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "app/core/display_scale.h"
#include "gui/atlas_regions.h"
#include "gui/player_gui.h"
#include "platform/built_in_settings.h"
#include "platform/file_lock.h"
#include "runtime/task_base.h"
#include "tests/support/closed_port.h"
#include "tests/support/posix_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/window/test_window.h"
#include "updater/screens/error_window_state.h"
#include "updater/screens/select_working_dir_state.h"
#include "updater/screens/update_window_state.h"
#include "updater/screens/updater_window.h"
#include "updater/state/scoped_listener.h"
#include "updater/tasks/screen_texts.h"
#include "updater/tasks/update_screen_reaction.h"
#include "updater/tasks/workflow_messages.h"
#include "window/glfw_message_thread.h"
#include "window/gui_frame_info.h"

namespace updater {
namespace {

namespace fs = boost::filesystem;
using states::WindowStateBase;

// The updater window without its first tasks: screens come only when a test asks for them. Its
// frames run on the window library's clock until a test sets `clock` (seconds, from any thread).
class QuietUpdaterWindow : public UpdaterWindow {
 public:
  // The most derived window tears itself down first: the render thread calls its overrides until
  // it is joined.
  ~QuietUpdaterWindow() override { shutdownWindow(); }

  // Frames drawn so far; any thread.
  int frames() const { return frames_.load(); }

  double frameTime() const override {
    const double set = clock.load();
    return set < 0.0 ? UpdaterWindow::frameTime() : set;
  }

  std::atomic<double> clock{-1.0};

 protected:
  void startUpdater() override {}
  void onFrameRendered() override {
    UpdaterWindow::onFrameRendered();
    ++frames_;
  }

 private:
  std::atomic<int> frames_{0};
};

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs an X display (scripts/test starts one)";
    // Nothing a button starts may reach a real service, folder or elevation.
    const std::string nowhere = "https://127.0.0.1:" + std::to_string(ClosedPort());
    setenv(platform::kServiceUrlSetting, nowhere.c_str(), 1);
    setenv(platform::kUpdateServerUrlSetting, nowhere.c_str(), 1);
    setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    ASSERT_TRUE(glfwInit());
    // The frames run on this clock until a test sets its own: from 0, so that the first screen's
    // first frame lies well before the times the tests set (10 s on).
    glfwSetTime(0.0);
    glfwDefaultWindowHints();
    SetDisplayScale(1.0f);
    SetDisplayDpi(96);
    window_ = std::make_unique<QuietUpdaterWindow>();
    ASSERT_TRUE(window_->init(860, 545, "Screens test", false, true));
  }
  void TearDown() override {
    // Without the message loop: the window tears itself down whole.
    window_.reset();
    unsetenv("XDG_DATA_HOME");
  }

  // Waits until a screen named `name` other than `not` is current; null after 60 s.
  std::shared_ptr<WindowStateBase> awaitScreen(const std::string& name,
                                               const WindowStateBase* notThis = nullptr) {
    std::shared_ptr<WindowStateBase> found;
    WaitFor(
        [&] {
          std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
          found = window_->currentScreen();
          if (found && (found->screenName() != name || found.get() == notThis))
            found.reset();
          return found != nullptr;
        },
        60.0);
    return found;
  }

  // Offers the two install folders as the folder step would find them.
  // Waits until the first screen has been drawn, on the window library's clock: a time the test
  // sets later is past its half second on show.
  bool awaitFirstFrame() {
    return WaitFor([&] { return window_->frames() > 0; }, 60.0);
  }

  // From the loading screen to the update screen with the per-user folder chosen: the update
  // screen once it is current, or null.
  std::shared_ptr<WindowStateBase> showUpdateScreen() {
    if (!awaitScreen("loading"))
      return nullptr;
    setFolders(true, true);
    window_->model().updateState().setSelectedFolder("user_install");
    window_->showScreen(Screen::kUpdate);
    return awaitScreen("update");
  }

  void setFolders(bool userUsable, bool portableUsable) {
    auto& state = window_->model().updateState();
    state.setFolderChoice("user_install",
                          {(data_.path() / "Corvanta").string(), userUsable, userUsable, false, 0});
    state.setFolderChoice("portable", {(data_.path() / "program").string(), portableUsable,
                                       portableUsable, false, 1});
  }

  TempFolder data_;
  std::unique_ptr<QuietUpdaterWindow> window_;
};

TEST_F(ScreensTest, TheLoadingScreenIsCurrentFromTheStart) {
  std::shared_ptr<WindowStateBase> loading = awaitScreen("loading");
  ASSERT_NE(loading, nullptr);
  std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
  EXPECT_EQ(loading->messageText(), tasks::kLoadingText);
  ASSERT_NE(loading->logo, nullptr);
  EXPECT_EQ(loading->logo->x, 175);
  EXPECT_EQ(loading->logo->y, 156);
  EXPECT_EQ(loading->message->y, 272);
  EXPECT_EQ(loading->message->width, 860);
}

// The firewall check may answer before the first frame (Windows' firewall does, under Wine within
// a frame): the loading screen is still drawn first and stays for half a second of frame time, so
// that it is seen. The frames' time is the test's.
TEST_F(ScreensTest, TheLoadingScreenStaysHalfASecondWhenTheNextScreenIsReadyAtOnce) {
  const std::shared_ptr<WindowStateBase> first = awaitScreen("loading");
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(awaitFirstFrame());
  // A loading screen first drawn at 10.0.
  window_->clock = 10.0;
  window_->showScreen(Screen::kLoading);
  const std::shared_ptr<WindowStateBase> loading = awaitScreen("loading", first.get());
  ASSERT_NE(loading, nullptr);
  window_->showScreen(Screen::kFirewall);
  for (const double time : {10.0, 10.25, 10.499}) {
    window_->clock = time;
    // Two frames at least at that time, the first one having perhaps begun before it was set.
    const int before = window_->frames();
    ASSERT_TRUE(WaitFor([&] { return window_->frames() >= before + 3; }, 60.0));
    EXPECT_EQ(window_->currentScreen().get(), loading.get()) << time;
  }
  window_->clock = 10.5;
  EXPECT_NE(awaitScreen("firewall"), nullptr);
}

TEST_F(ScreensTest, FolderScreenOffersTheUsableFoldersOrSaysThereIsNone) {
  struct Case {
    bool userUsable;
    bool portableUsable;
    std::vector<std::string> captions;  // in order, from x = 200 in steps of 240
    const char* message;
  };
  const Case cases[] = {
      {true, true, {"Install", "Run Only"}, tasks::kInstallQuestion},
      {false, true, {"Run Only"}, tasks::kInstallQuestion},
      {false, false, {}, tasks::kNoChoiceTitle},
  };
  const WindowStateBase* previous = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.captions.size());
    setFolders(c.userUsable, c.portableUsable);
    window_->showScreen(Screen::kFolder);
    std::shared_ptr<WindowStateBase> screen = awaitScreen("folder", previous);
    ASSERT_NE(screen, nullptr);
    previous = screen.get();
    std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
    auto* folder = static_cast<states::SelectWorkingDirState*>(screen.get());
    EXPECT_EQ(folder->messageText(), c.message);
    ASSERT_EQ(folder->buttons.size(), c.captions.size());
    for (size_t i = 0; i < c.captions.size(); ++i) {
      const Button& button = *folder->buttons[i];
      EXPECT_EQ(button.text, c.captions[i]);
      EXPECT_EQ(button.x, 200 + 240 * static_cast<int>(i));
      EXPECT_EQ(button.y, 362);
      EXPECT_EQ(button.width, 220);
      EXPECT_EQ(button.height, 55);
      EXPECT_EQ(button.textOffsetX, 50);
      EXPECT_FALSE(button.centreText);
      EXPECT_EQ(button.iconScale, 0.5f);
      const AtlasRegion icon = c.captions[i] == "Install" ? kUpdaterInstallIcon : kUpdaterRunIcon;
      EXPECT_EQ(button.iconRegion.x, icon.x);
      EXPECT_EQ(button.iconRegion.y, icon.y);
      EXPECT_EQ(button.iconGap, c.captions[i] == "Install" ? 18 : 10);
    }
    if (c.captions.empty()) {
      ASSERT_NE(folder->noChoiceText, nullptr);
      EXPECT_EQ(folder->noChoiceText->sourceText, tasks::kNoChoiceText);
      EXPECT_EQ(folder->noChoiceText->y, 362);
      EXPECT_EQ(folder->noChoiceText->width, 860);
    } else {
      EXPECT_EQ(folder->noChoiceText, nullptr);
    }
  }
}

TEST_F(ScreensTest, ScreensMadeInARowBeforeAFrameShowOnlyTheLast) {
  ASSERT_NE(awaitScreen("loading"), nullptr);
  setFolders(true, true);
  {
    // The render thread cannot start a frame while the window lock is held here.
    std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
    window_->showScreen(Screen::kFirewall);
    window_->showScreen(Screen::kFolder);
    // Both are registered, and neither is visible before it becomes current.
    std::lock_guard<GUILock> guiLock(window_->screenGUI()->lock());
    int hidden = 0;
    for (const Widget* widget : window_->screenGUI()->widgets())
      hidden += widget->visible ? 0 : 1;
    // The firewall screen and its background, logo, message and two buttons; the same for the
    // folder screen.
    EXPECT_EQ(hidden, 12);
  }
  std::shared_ptr<WindowStateBase> folder = awaitScreen("folder");
  ASSERT_NE(folder, nullptr);
  // Once the next frame has run, only the folder screen's widgets are left, all shown: the
  // firewall screen was released without ever being current.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
    return window_->screenGUI()->widgets().size() == 6u;
  }));
  std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
  for (const Widget* widget : window_->screenGUI()->widgets())
    EXPECT_TRUE(widget->visible);
}

TEST_F(ScreensTest, AnErrorReplacesAnyScreenAndAnotherErrorReplacesTheErrorScreen) {
  ASSERT_NE(awaitScreen("loading"), nullptr);
  window_->model().errorState().setError("first");
  std::shared_ptr<WindowStateBase> first = awaitScreen("error");
  ASSERT_NE(first, nullptr);
  window_->model().errorState().setError("second");
  std::shared_ptr<WindowStateBase> second = awaitScreen("error", first.get());
  ASSERT_NE(second, nullptr);
  std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
  EXPECT_EQ(first->messageText(), "first");
  EXPECT_EQ(second->messageText(), "second");
  const Button& exit = *static_cast<states::ErrorWindowState*>(second.get())->button;
  EXPECT_EQ(exit.text, tasks::kExitCaption);
  EXPECT_EQ(exit.x, 320);
  EXPECT_EQ(exit.y, 362);
  EXPECT_TRUE(exit.flat);
  EXPECT_TRUE(exit.outlineKind);
  EXPECT_EQ(exit.borderWidth, 1);
  EXPECT_EQ(exit.background, 0x00000000u);
  EXPECT_EQ(exit.backgroundHover, 0xff3e78fbu);
}

// The run that ended on the error screen does nothing more and lets the install folder go, while
// its window stays open: another launcher started now need not wait until it closes.
TEST_F(ScreensTest, TheErrorScreenStopsTheRunAndLetsTheInstallFolderGo) {
  ASSERT_NE(awaitScreen("loading"), nullptr);
  const fs::path install = data_.path() / "Corvanta";
  fs::create_directories(install);
  platform::FolderLock::Attempt attempt;
  std::string error;
  std::unique_ptr<platform::FolderLock> claim =
      platform::FolderLock::TryTake(install, &attempt, &error);
  ASSERT_TRUE(claim) << error;
  window_->model().holdInstallFolderLock(std::move(claim));
  window_->model().errorState().setError(tasks::kUpdateFilesFailedMessage);
  ASSERT_NE(awaitScreen("error"), nullptr);

  // This thread plays the main loop, which runs what the render thread posts to it.
  std::unique_ptr<platform::FolderLock> other;
  EXPECT_TRUE(WaitFor(
      [&] {
        GLFWMessageThread::instance().runPostedCalls();
        other = platform::FolderLock::TryTake(install, &attempt, &error);
        return other != nullptr;
      },
      60.0))
      << "the install folder is still claimed: " << error;
  EXPECT_TRUE(window_->model().pool().impl()->isStopped());
  EXPECT_FALSE(window_->shouldClose());
  std::shared_ptr<WindowStateBase> shown = window_->currentScreen();
  ASSERT_NE(shown, nullptr);
  EXPECT_STREQ(shown->screenName(), "error");
}

// While another run holds the install folder the update screen says so, and once that run has let
// it go, it checks for updates again.
TEST_F(ScreensTest, TheUpdateScreenSaysWhileAnotherLauncherHoldsTheInstallFolder) {
  ASSERT_NE(awaitScreen("loading"), nullptr);
  window_->showScreen(Screen::kUpdate);
  std::shared_ptr<WindowStateBase> update = awaitScreen("update");
  ASSERT_NE(update, nullptr);
  auto messageIs = [&](const char* text) {
    return WaitFor([&] {
      std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
      return update->messageText() == text;
    });
  };
  window_->model().updateState().setWaitingForInstallFolder(true);
  EXPECT_TRUE(messageIs(tasks::kWaitingText));
  window_->model().updateState().setWaitingForInstallFolder(false);
  EXPECT_TRUE(messageIs(tasks::kCheckingText));
}

TEST_F(ScreensTest, TheUpdateScreenTurnsItsRingAndEndsWithTheReadyTextAndAClose) {
  const std::shared_ptr<WindowStateBase> screen = showUpdateScreen();
  ASSERT_NE(screen, nullptr);
  auto* update = static_cast<states::UpdateWindowState*>(screen.get());
  {
    std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
    EXPECT_EQ(update->messageText(), tasks::kCheckingText);
    EXPECT_EQ(update->percent->sourceText, " ");
    EXPECT_EQ(update->ring->x, 381);
    EXPECT_EQ(update->ring->y, 338);
    EXPECT_FALSE(update->ring->enabled);
    EXPECT_EQ(update->percent->width, 860);
  }
  // The ring turns on its own, frame after frame.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
    return update->ring->rotation > 0.1f;
  }));
  {
    // Turned by hand under the window lock, with times of the test's making: after a stall longer
    // than its 5-second cycle the ring goes on forwards, and however long it turns its angle stays
    // within one turn (a float that grew for hours would turn it in coarse steps).
    std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
    using Clock = states::UpdateWindowState::Clock;
    const Clock::time_point start = Clock::now();
    update->cycleStart = update->lastStep = start;
    update->ring->rotation = 1.0f;
    Clock::time_point now = start + std::chrono::milliseconds(7400);
    update->advanceRing(now);
    EXPECT_GT(update->ring->rotation, 1.0f);
    float lowest = update->ring->rotation;
    float highest = lowest;
    for (int step = 0; step < 100000; ++step) {
      now += std::chrono::milliseconds(17);
      update->advanceRing(now);
      lowest = std::min(lowest, update->ring->rotation);
      highest = std::max(highest, update->ring->rotation);
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_LT(highest, 6.2832f);
    update->cycleStart = update->lastStep = Clock::now();
  }

  // An empty list: the update is complete at once, the player is started (there is none here)
  // and the window is asked to close.
  window_->model().updateState().setUpdateList({});
  ASSERT_TRUE(WaitFor([&] { return window_->shouldClose(); }, 60.0));
  std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
  EXPECT_EQ(update->messageText(), tasks::kReadyText);
  EXPECT_EQ(update->percent->currentText, "100%");
}

TEST_F(ScreensTest, TheUpdateScreenShowsTheBytesBelowTheRingOnlyWhileFilesDownload) {
  const std::shared_ptr<WindowStateBase> screen = showUpdateScreen();
  ASSERT_NE(screen, nullptr);
  auto* update = static_cast<states::UpdateWindowState*>(screen.get());
  // Frames go on; before the first byte there is no line.
  const int framesBefore = window_->frames();
  ASSERT_TRUE(WaitFor([&] { return window_->frames() > framesBefore + 2; }));
  {
    std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
    EXPECT_FALSE(update->downloadLine->visible);
  }

  states::DownloadMeter& meter = window_->model().downloadMeter();
  meter.expect({{"big.pak", 1'200'000'000}});
  meter.begins("big.pak", std::nullopt, 0);
  meter.received("big.pak", 312'000'000);
  // The speed may follow once a second has been measured. The text is set by the frame's update
  // and laid out (its height measured) by the same frame's drawing, under the window lock too.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
    return update->downloadLine->visible &&
           update->downloadLine->currentText.starts_with("312 MB of 1.2 GB") &&
           !update->downloadLine->isLayoutPending();
  }));
  {
    std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
    const Static& line = *update->downloadLine;
    // Across the window below the ring, clear of it and of the window's edge; the percentage and
    // the message are as they were.
    EXPECT_EQ(line.x, 0);
    EXPECT_EQ(line.width, 860);
    EXPECT_GE(line.y, update->ring->y + update->ring->height + 10);
    EXPECT_GT(line.height, 0);
    EXPECT_LE(line.y + line.height, 545 - 40);
    EXPECT_EQ(update->percent->sourceText, " ");
    EXPECT_EQ(update->messageText(), tasks::kCheckingText);
  }

  // Everything ready: the line goes with the ready text.
  window_->model().updateState().setUpdateList({});
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
    return update->messageText() == tasks::kReadyText;
  }));
  std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
  EXPECT_FALSE(update->downloadLine->visible);
}

// A worker may hold a state's lock for a long event delivery (the file list's). Nothing a screen
// shows of the states is read with the GUI lock held, so frames and input go on meanwhile: neither
// the error screen made by the render thread nor a folder screen asked for by another worker waits
// for that lock under the GUI lock.
TEST_F(ScreensTest, FramesGoOnWhileAWorkerHoldsAState) {
  ASSERT_NE(awaitScreen("loading"), nullptr);
  setFolders(true, true);
  std::mutex mutex;
  std::condition_variable changed;
  int holding = 0;
  bool release = false;
  const auto hold = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    ++holding;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  };
  // Each keeps the delivering worker, and so its state's lock, until released.
  states::ScopedListener<states::ErrorStateEvents> errorBlocker(
      window_->model().errorState(), [&](states::ErrorStateEvents) { hold(); });
  states::ScopedListener<states::UpdateStateEvents> updateBlocker(
      window_->model().updateState(), [&](states::UpdateStateEvents event) {
        if (event == states::UpdateStateEvents::ServerSelected)
          hold();
      });
  std::thread errorWorker([&] { window_->model().errorState().setError("late"); });
  std::thread updateWorker(
      [&] { window_->model().updateState().setSelectedServer("https://mirror.example"); });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return holding == 2; });
  }
  // The screen's own listener may come after the blocking one; the mark it would make is made
  // here, so the next frame makes the error screen while the error state is held.
  window_->currentScreen()->markEvent("error");
  std::thread folderWorker([&] { window_->showScreen(Screen::kFolder); });

  const int before = window_->frames();
  const bool framesWentOn = WaitFor([&] { return window_->frames() >= before + 5; }, 60.0);
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
    changed.notify_all();
  }
  errorWorker.join();
  updateWorker.join();
  folderWorker.join();
  EXPECT_TRUE(framesWentOn) << "frames stopped while a worker held a state's lock";
}

TEST_F(ScreensTest, AHiddenUpdateScreenActsOnlyOnceItIsCurrent) {
  ASSERT_NE(awaitScreen("loading"), nullptr);
  setFolders(true, true);
  window_->model().updateState().setSelectedFolder("user_install");
  {
    // The render thread cannot start a frame while the window lock is held here, so the update
    // screen stays pending, as it does while the current screen waits for its first frame.
    std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
    window_->showScreen(Screen::kUpdate);
    std::lock_guard<GUILock> guiLock(window_->screenGUI()->lock());
    states::UpdateWindowState* pending = nullptr;
    for (Widget* widget : window_->screenGUI()->widgets()) {
      if (auto* screen = dynamic_cast<states::UpdateWindowState*>(widget))
        pending = screen;
    }
    ASSERT_NE(pending, nullptr);
    ASSERT_FALSE(pending->visible);
    // Everything is done before the player has seen the screen; the GUI root updates every
    // widget it holds, hidden ones too.
    pending->markEvent(tasks::UpdateScreenReaction::kAllDownloadedEvent);
    EXPECT_FALSE(pending->update(GUIFrameInfo{}));
    EXPECT_EQ(pending->messageText(), tasks::kCheckingText);
    // The mark waits for the screen to be shown: nothing closed the window.
    EXPECT_TRUE(pending->takeEvent(tasks::UpdateScreenReaction::kAllDownloadedEvent));
    pending->markEvent(tasks::UpdateScreenReaction::kAllDownloadedEvent);
  }
  std::shared_ptr<WindowStateBase> screen = awaitScreen("update");
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(WaitFor([&] { return window_->shouldClose(); }, 60.0));
  std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
  EXPECT_EQ(screen->messageText(), tasks::kReadyText);
}

TEST_F(ScreensTest, OnlyTheFirstButtonPressedOnAScreenActs) {
  ASSERT_NE(awaitScreen("loading"), nullptr);
  setFolders(true, true);
  window_->showScreen(Screen::kFolder);
  std::shared_ptr<WindowStateBase> screen = awaitScreen("folder");
  ASSERT_NE(screen, nullptr);
  auto* folder = static_cast<states::SelectWorkingDirState*>(screen.get());
  // A screen takes its buttons once it has been on show a while (the next test).
  ASSERT_TRUE(WaitFor([&] { return folder->takesButtons(); }));
  {
    // As input delivery runs a button: on this thread, with the window lock held.
    std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
    ASSERT_EQ(folder->buttons.size(), 2u);
    folder->buttons[0]->activate();  // "Install"
    folder->buttons[1]->activate();  // "Run Only", before the update screen is current
  }
  ASSERT_NE(awaitScreen("update"), nullptr);
  EXPECT_EQ(window_->model().updateState().getSelectedPath(), (data_.path() / "Corvanta").string());
}

// The second click of a double-click lands where the next screen has its buttons ("Yes" and "No"
// sit where "Install" and "Run Only" come). A screen takes no button activation, by pointer or
// key, before half a second of frame time after its first frame, and a press that began on the
// screen before activates nothing. Input goes through the window's entries, as the window library
// calls them on this thread; the frames' time is the test's.
TEST_F(ScreensTest, AScreenTakesNoButtonInItsFirstHalfSecondNorAPressFromTheScreenBefore) {
  ASSERT_NE(awaitScreen("loading"), nullptr);
  ASSERT_TRUE(awaitFirstFrame());
  setFolders(true, true);
  const fs::path unchosen = window_->model().updateState().getSelectedPath();
  const fs::path userFolder = data_.path() / "Corvanta";
  ASSERT_NE(unchosen, userFolder);
  auto click = [&](int x, int y) {
    window_->onCursorPos(x, y);
    window_->onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    window_->onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
  };
  auto key = [&](int code, int action) { window_->onKey(code, 0, action, 0); };

  window_->clock = 10.0;
  window_->showScreen(Screen::kFirewall);
  std::shared_ptr<WindowStateBase> firewall = awaitScreen("firewall");
  ASSERT_NE(firewall, nullptr);
  EXPECT_FALSE(firewall->takesButtons());
  window_->clock = 10.5;
  ASSERT_TRUE(WaitFor([&] { return firewall->takesButtons(); }));
  // Pressed on "No"; the folder screen comes before the release, with "Run Only" under the
  // pointer, and is on show long enough to take buttons when the release comes. The firewall
  // screen lives on here, so "No" keeps the pointer's capture and gets the release.
  window_->onCursorPos(550, 389);
  window_->onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
  window_->showScreen(Screen::kFolder);
  std::shared_ptr<WindowStateBase> folder = awaitScreen("folder");
  ASSERT_NE(folder, nullptr);
  window_->clock = 11.0;
  ASSERT_TRUE(WaitFor([&] { return folder->takesButtons(); }));
  window_->onMouseButton(GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
  EXPECT_EQ(window_->model().updateState().getSelectedPath(), unchosen);

  // A new folder screen, first shown at 11.0: until 11.5 neither a click on "Install" nor Space on
  // "Run Only" (focused by Tab from "Install", which the click focused) does anything.
  window_->showScreen(Screen::kFolder);
  std::shared_ptr<WindowStateBase> fresh = awaitScreen("folder", folder.get());
  ASSERT_NE(fresh, nullptr);
  window_->clock = 11.499;
  click(310, 389);
  key(GLFW_KEY_TAB, GLFW_RELEASE);
  key(GLFW_KEY_SPACE, GLFW_PRESS);
  key(GLFW_KEY_SPACE, GLFW_RELEASE);
  EXPECT_EQ(window_->model().updateState().getSelectedPath(), unchosen);
  EXPECT_FALSE(fresh->takesButtons());
  {
    std::lock_guard<std::recursive_mutex> lock(window_->windowLock());
    EXPECT_EQ(window_->screenGUI()->focus(),
              static_cast<states::SelectWorkingDirState*>(fresh.get())->buttons[1].get());
  }

  // From 11.5 on the same click chooses the per-user folder.
  window_->clock = 11.5;
  ASSERT_TRUE(WaitFor([&] { return fresh->takesButtons(); }));
  click(310, 389);
  EXPECT_EQ(window_->model().updateState().getSelectedPath(), userFolder);
  ASSERT_NE(awaitScreen("update"), nullptr);
}

// Worker threads switch screens as fast as they can while the window system delivers pointer
// moves, presses and Tab presses to whatever screen is current, and the window closes under them.
// Nothing may reach a screen that is gone (AddressSanitizer) or race (ThreadSanitizer). No key
// here activates a button, and no press lands on the error screen's "Exit".
TEST_F(ScreensTest, InputAndWorkersSwitchingScreensMeetTheTeardownSafely) {
  ASSERT_NE(awaitScreen("loading"), nullptr);
  setFolders(false, false);
#if !defined(_WIN32)
  // "Yes" on a firewall screen starts the elevated copy: here a stand-in that does nothing. (On
  // Windows the shell starts it ("runas"), which nothing on the PATH stands in for; no key here
  // activates a button either way.)
  const fs::path standIns = data_.path() / "stand-ins";
  fs::create_directories(standIns);
  {
    std::FILE* file = std::fopen((standIns / "pkexec").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("#!/bin/sh\nexit 0\n", file);
    std::fclose(file);
    fs::permissions(standIns / "pkexec", fs::perms::owner_all);
  }
  const char* path = std::getenv("PATH");
  setenv("PATH", (standIns.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
#endif
  std::atomic<int> switches{0};
  // Each switch makes a screen that the render thread releases once it has been replaced; a bound
  // keeps that pile from outgrowing a slow render thread (ThreadSanitizer's), while the close below
  // still lands amid the switching.
  constexpr int kSwitchesEach = 300;
  auto switcher = [this, &switches] {
    const Screen cycle[] = {Screen::kFirewall, Screen::kFolder, Screen::kUpdate, Screen::kLoading};
    for (int i = 0; i < kSwitchesEach && !window_->model().pool().impl()->isStopped(); ++i) {
      window_->showScreen(cycle[i % 4]);
      ++switches;
      std::this_thread::yield();
    }
    return true;
  };
  for (int worker = 0; worker < 2; ++worker)
    window_->model().pool().post(std::make_shared<FunctionTask>(switcher));

  const NativeWindow native = NativeWindowId(window_->glfwWindow());
  std::atomic<int> delivered{0};
  std::thread input([&] {
    // Off the buttons' middle column, where the error screen's "Exit" would be.
    const int points[][2] = {{300, 389}, {560, 389}, {430, 181}, {430, 280}, {430, 450}};
    for (int i = 0; i < 300; ++i) {
      const auto& point = points[i % 5];
      SendPointerMove(native, point[0], point[1]);
      SendPointerButton(native, point[0], point[1], 1, true);
      SendPointerButton(native, point[0], point[1], 1, false);
      SendKey(native, "Tab", true);
      SendKey(native, "Tab", false);
      ++delivered;
    }
    // Closed once input and switches have overlapped for a while, wherever they are.
    WaitFor([&] { return switches.load() > 200; });
    window_->requestClose();
  });
  GLFWMessageThread::instance().run(window_.get());
  input.join();
  EXPECT_EQ(delivered.load(), 300);
  EXPECT_GT(switches.load(), 200);
  // Torn down by the loop: the screens and the GUI root are gone, and no screen comes any more.
  EXPECT_EQ(window_->screenGUI(), nullptr);
  EXPECT_EQ(window_->currentScreen(), nullptr);
  window_->showScreen(Screen::kFolder);
  EXPECT_EQ(window_->currentScreen(), nullptr);
}

}  // namespace
}  // namespace updater
