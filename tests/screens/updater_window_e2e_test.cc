// The updater executable with its window, as a user meets it: a copy in a program folder of its
// own, on an X server of its own, driven with xdotool (and a window manager's close request),
// against the reference update service or a canned HTTPS server on 127.0.0.1, with a stand-in
// player. One driver runs a table of scenarios: it waits for each screen by the launcher's log and
// then by its pixels, checks the screen's layout at known positions (button outlines, wordmark,
// message line, icons, ring, percentage) at the display's scale, and acts as the scenario says.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "service/md5_digest.h"
#include "tests/headless/headless_fixture.h"
#include "tests/screens/private_x_server.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = boost::filesystem;

// Far above what a loaded machine or a sanitizer build takes; only a failing test waits this long.
constexpr std::chrono::seconds kAwaitLimit{90};
constexpr char kTitle[] = "Corvanta Updater";

// The machine the launcher finds.
enum class Machine {
  kFresh,          // firewall store without the exceptions, no install anywhere
  kPortableSlow,   // a portable install; one of two files downloads slowly without end
  kInstalledSlow,  // a per-user install; one of two files downloads slowly without end
  kInstalled,      // a per-user install and the reference service
  kServiceDown,    // a per-user install; nothing answers
  kBadDigest,      // a per-user install; the one file never matches its digest
};

enum class Act {
  kAwait,           // the named screen is current, drawn as it should be, and takes its buttons
  kAwaitFocus,      // the named button shows the keyboard focus mark, and no other does
  kAwaitProgress,   // the ring shows a percentage
  kClick,           // the left button on the named button
  kDoubleClick,     // two clicks on the named button, 150 ms apart
  kKey,             // the named key (xdotool's name), pressed and released
  kCloseButton,     // the window manager's close request
  kDestroyWindow,   // another program destroys the window (not the close button)
  kSecondLauncher,  // a launcher without a window on the same install: it must not wait for this
                    // one (the window stays open)
};

struct Step {
  Act act;
  std::string what;
};

enum class Player { kNone, kUserFolder, kProgramFolder };

struct Scenario {
  const char* name;
  Machine machine;
  int dpi;
  std::vector<std::string> arguments;
  std::vector<Step> steps;
  // The screens made current, in order, as the log names them.
  std::vector<std::string> screens;
  Player player;
  // The error screen's message, when the run ends there.
  const char* errorMessage = nullptr;
  // "Yes" starts the elevated copy: a stand-in pkexec records how and runs it.
  bool elevates = false;
  // A run without a window afterwards, against the service now answering: it must finish what
  // this run left half done.
  bool repairAfter = false;
  // The X server resets whenever its last client leaves, as under xvfb-run; the test connects
  // only once the launcher's window is up.
  bool resettingServer = false;
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

// Where the screens put things, in logical pixels of the 860 x 545 window.
struct Button {
  std::string caption;
  int x;
};
constexpr int kButtonY = 362;
constexpr int kButtonWidth = 220;
constexpr int kButtonHeight = 55;

// The display scale the launcher takes from Xft.dpi.
double ScaleOf(int dpi) {
  return dpi > 138 ? 1.5 : dpi > 116 ? 1.25 : 1.0;
}

struct Layout {
  std::string message;  // the message line's text, as the log quotes it; "" when it varies
  std::vector<Button> buttons;
  bool icons = false;
  bool ring = false;
};

Layout LayoutOf(const std::string& screen) {
  if (screen == "firewall")
    return {kFirewallQuestion, {{"Yes", 200}, {"No", 440}}};
  if (screen == "folder")
    return {kInstallQuestion, {{"Install", 200}, {"Run Only", 440}}, true};
  if (screen == "update")
    return {"", {}, false, true};  // its text may change before its first frame
  if (screen == "error")
    return {"", {{"Exit", 320}}};
  return {kLoadingText, {}};
}

// The stand-in for pkexec: records its arguments, one a line, then runs them as pkexec would
// once the user agreed.
constexpr char kPkexecScript[] =
    "#!/bin/sh\n"
    "{ for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done; } > \"$PKEXEC_RECORD.part\""
    " && mv \"$PKEXEC_RECORD.part\" \"$PKEXEC_RECORD\"\n"
    "exec \"$@\"\n";

class UpdaterWindowTest : public HeadlessUpdateTest, public testing::WithParamInterface<Scenario> {
 protected:
  void prepare(Machine machine);
  // Runs the scenario's steps against the running launcher; stops at the first that fails.
  void drive(const Scenario& scenario);

  // Scaled from logical to window pixels.
  int px(int logical) const { return static_cast<int>(logical * scale_); }
  // The window pixel edge nearest to a logical coordinate, where outlines lie.
  int edge(int logical) const { return static_cast<int>(std::floor(logical * scale_ + 0.5)); }
  Screenshot capture() { return Capture(x_->display(), window_); }
  // Polls the screen until `check` finds nothing wrong (an empty text) or the limit passes; the
  // last complaint otherwise, with the screenshot kept beside the test's files.
  std::string awaitPixels(const std::string& what,
                          const std::function<std::string(const Screenshot&)>& check);
  bool awaitLog(const std::string& text);
  std::string checkLayout(const Screenshot& shot, const Layout& layout) const;
  std::string checkFocus(const Screenshot& shot, const std::string& focused) const;
  // The centre of the current screen's button with this caption, in window pixels.
  std::vector<std::string> centreOf(const std::string& caption) const;

  std::unique_ptr<PrivateXServer> x_;
  std::unique_ptr<UpdaterProcess> process_;
  unsigned long window_ = 0;
  double scale_ = 1.0;
  std::string screen_;
  int shots_ = 0;
};

void UpdaterWindowTest::prepare(Machine machine) {
  const std::string slow = "assets/slow.pak";
  switch (machine) {
    case Machine::kFresh:
      // The store's folder exists: the firewall can be asked, and lacks the exceptions.
      fs::create_directories(firewallStore_.parent_path());
      startReferenceService();
      addRelease("release", {{kPlayerName, PlayerProgram()}, {"assets/splash.txt", "splash"}},
                 kPlayerAccessModes);
      return;
    case Machine::kPortableSlow:
    case Machine::kInstalledSlow: {
      fs::create_directories((machine == Machine::kPortableSlow ? programFolder() : userFolder()) /
                             "lib");
      TestHttpsServer& server = startCannedServer();
      setCannedFileList(
          {{"assets/quick.txt", "quick", Md5Hex("quick")}, {slow, "", Md5Hex("never")}});
      TestResponse endless;
      endless.fault = TestResponse::Fault::kEndlessChunked;
      endless.delay = std::chrono::milliseconds(20);
      server.setResponse("/files/" + slow, endless);
      return;
    }
    case Machine::kInstalled:
      fs::create_directories(userFolder() / "lib");
      startReferenceService();
      addRelease("release", {{kPlayerName, PlayerProgram()}}, kPlayerAccessModes);
      return;
    case Machine::kServiceDown: {
      fs::create_directories(userFolder() / "lib");
      const std::string nowhere = "https://127.0.0.1:" + std::to_string(ClosedPort());
      serviceUrl_ = nowhere;
      updateServerUrl_ = nowhere;
      return;
    }
    case Machine::kBadDigest:
      fs::create_directories(userFolder() / "lib");
      startCannedServer();
      setCannedFileList({{kPlayerName, "served bytes", Md5Hex("announced bytes")}});
      return;
  }
}

bool UpdaterWindowTest::awaitLog(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kAwaitLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& record : process_->log()) {
      if (record.find(text) != std::string::npos)
        return true;
    }
    if (!process_->running())
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string UpdaterWindowTest::awaitPixels(
    const std::string& what,
    const std::function<std::string(const Screenshot&)>& check) {
  const auto deadline = std::chrono::steady_clock::now() + kAwaitLimit;
  std::string complaint = "no picture of the window";
  Screenshot shot;
  while (std::chrono::steady_clock::now() < deadline && process_->running()) {
    shot = capture();
    if (shot.width() > 0) {
      complaint = check(shot);
      if (complaint.empty())
        return complaint;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const fs::path kept =
      fs::path(UPDATER_BINARY).parent_path() /
      (std::string("e2e-") + GetParam().name + "-" + std::to_string(++shots_) + ".png");
  if (shot.width() > 0 && shot.save(kept.string()))
    complaint += " (screenshot: " + kept.string() + ")";
  return what + ": " + complaint;
}

std::string UpdaterWindowTest::checkLayout(const Screenshot& shot, const Layout& layout) const {
  if (shot.width() != px(860) || shot.height() != px(545))
    return "window of " + std::to_string(shot.width()) + " x " + std::to_string(shot.height());
  // The wordmark: white letters at (175, 156), 510 x 50, nothing white just above.
  if (shot.whiteCount(px(175), px(156), px(685), px(206)) < 1500 * scale_ * scale_)
    return "no wordmark at (175, 156)";
  if (shot.whiteCount(px(175), px(110), px(685), px(150)) != 0)
    return "white above the wordmark";
  // The message line from y = 272, centred.
  if (shot.whiteCount(px(0), px(272), px(860), px(292)) < 40 * scale_ * scale_)
    return "no message line at y = 272";
  // A 1-pixel outline at each button's edges, and nothing of it where no button is.
  auto outlineAt = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (shot.at(px(x) + dx, px(y) + dy).white())
          return true;
      }
    }
    return false;
  };
  auto onAButton = [&](int x) {
    for (const Button& button : layout.buttons) {
      if (x >= button.x - 2 && x <= button.x + kButtonWidth + 2)
        return true;
    }
    return false;
  };
  for (int x : {200, 320, 440}) {
    bool expected = false;
    for (const Button& button : layout.buttons)
      expected = expected || button.x == x;
    const bool top =
        outlineAt(x + 15, kButtonY) && outlineAt(x + 110, kButtonY) && outlineAt(x + 205, kButtonY);
    const bool edges = outlineAt(x, kButtonY + 27) && outlineAt(x + kButtonWidth, kButtonY + 27) &&
                       outlineAt(x + 110, kButtonY + kButtonHeight);
    if (expected && !(top && edges))
      return "no button outline at x = " + std::to_string(x) + ", y = 362";
    for (int probe : {x + 15, x + 205}) {
      if (!expected && !onAButton(probe) && outlineAt(probe, kButtonY))
        return "a button outline at x = " + std::to_string(x) + ", y = 362";
    }
    // The row above the outline is background.
    if (expected && shot.whiteCount(px(x + 5), px(kButtonY) - 3, px(x + 215), px(kButtonY) - 1))
      return "white above the button at x = " + std::to_string(x);
  }
  for (const Button& button : layout.buttons) {
    // Each side of the outline is one window pixel thick at every scale: across each edge, seven
    // pixels centred on it hold exactly one white one.
    const std::string at = " of the button at x = " + std::to_string(button.x);
    const int middleX = px(button.x + kButtonWidth / 2);
    const int middleY = px(kButtonY + kButtonHeight / 2);
    const int left = edge(button.x);
    const int right = edge(button.x + kButtonWidth);
    const int top = edge(kButtonY);
    const int bottom = edge(kButtonY + kButtonHeight);
    if (shot.whiteCount(middleX, top - 3, middleX + 1, top + 4) != 1)
      return "top edge" + at + " is not one pixel";
    if (shot.whiteCount(middleX, bottom - 3, middleX + 1, bottom + 4) != 1)
      return "bottom edge" + at + " is not one pixel";
    if (shot.whiteCount(left - 3, middleY, left + 4, middleY + 1) != 1)
      return "left edge" + at + " is not one pixel";
    if (shot.whiteCount(right - 3, middleY, right + 4, middleY + 1) != 1)
      return "right edge" + at + " is not one pixel";
    // The caption, right of where the install choices' icons are.
    if (shot.whiteCount(px(button.x + 70), px(375), px(button.x + 200), px(405)) <
        20 * scale_ * scale_)
      return "no caption" + at;
  }
  // The install choices' 16 x 16 icons, 50 pixels from the buttons' left edges.
  for (const Button& button : layout.buttons) {
    const int icon = shot.whiteCount(px(button.x + 50), px(381), px(button.x + 66), px(398));
    if (layout.icons && icon < 20 * scale_ * scale_)
      return "no icon at x = " + std::to_string(button.x + 50);
  }
  // The ring: broken white arcs in the 98 x 98 square at (381, 338).
  const int ring = shot.whiteCount(px(381), px(338), px(479), px(436));
  if (layout.ring && ring < 400 * scale_ * scale_)
    return "no ring at (381, 338)";
  if (!layout.ring && layout.buttons.empty() && ring > 0)
    return "white where the ring would be";
  return "";
}

std::string UpdaterWindowTest::checkFocus(const Screenshot& shot,
                                          const std::string& focused) const {
  // The focus mark covers the caption with translucent white, so hardly any pixel in the middle
  // of the caption stays as dark as the background.
  for (const Button& button : LayoutOf(screen_).buttons) {
    const int centre = button.x + kButtonWidth / 2;
    const double dark = shot.darkShare(px(centre - 8), px(385), px(centre + 8), px(393), 60);
    const bool marked = dark < 0.05;
    if (marked != (button.caption == focused))
      return button.caption + (marked ? " shows the focus mark" : " shows no focus mark");
  }
  return "";
}

std::vector<std::string> UpdaterWindowTest::centreOf(const std::string& caption) const {
  for (const Button& button : LayoutOf(screen_).buttons) {
    if (button.caption == caption) {
      return {std::to_string(px(button.x + kButtonWidth / 2)),
              std::to_string(px(kButtonY + kButtonHeight / 2))};
    }
  }
  ADD_FAILURE() << "no button " << caption << " on the " << screen_ << " screen";
  return {"0", "0"};
}

void UpdaterWindowTest::drive(const Scenario& scenario) {
  const std::string id = std::to_string(window_);
  for (const Step& step : scenario.steps) {
    SCOPED_TRACE(step.what);
    switch (step.act) {
      case Act::kAwait: {
        screen_ = step.what;
        Layout layout = LayoutOf(step.what);
        if (step.what == "error")
          layout.message = scenario.errorMessage;
        ASSERT_TRUE(awaitLog("screen: " + step.what + " \"" + layout.message +
                             (layout.message.empty() ? "" : "\"")))
            << testing::PrintToString(process_->log());
        const std::string complaint = awaitPixels(
            step.what, [&](const Screenshot& shot) { return checkLayout(shot, layout); });
        ASSERT_EQ(complaint, "");
        // A screen takes no button in its first half second on show.
        if (!layout.buttons.empty()) {
          ASSERT_TRUE(awaitLog("buttons active: " + step.what))
              << testing::PrintToString(process_->log());
        }
        break;
      }
      case Act::kAwaitFocus: {
        const std::string complaint = awaitPixels(
            "focus", [&](const Screenshot& shot) { return checkFocus(shot, step.what); });
        ASSERT_EQ(complaint, "");
        break;
      }
      case Act::kAwaitProgress: {
        // A percentage in the ring's middle, which holds a single space until the first one.
        const std::string complaint = awaitPixels("percentage", [&](const Screenshot& shot) {
          return shot.whiteCount(px(405), px(378), px(455), px(397)) >= 15 * scale_ * scale_
                     ? ""
                     : "no percentage in the ring's middle";
        });
        ASSERT_EQ(complaint, "");
        break;
      }
      case Act::kClick: {
        std::vector<std::string> arguments = {"mousemove", "--window", id};
        for (const std::string& coordinate : centreOf(step.what))
          arguments.push_back(coordinate);
        arguments.insert(arguments.end(), {"click", "1"});
        ASSERT_TRUE(Xdotool(x_->name(), arguments));
        break;
      }
      case Act::kDoubleClick: {
        std::vector<std::string> arguments = {"mousemove", "--window", id};
        for (const std::string& coordinate : centreOf(step.what))
          arguments.push_back(coordinate);
        arguments.insert(arguments.end(), {"click", "--repeat", "2", "--delay", "150", "1"});
        ASSERT_TRUE(Xdotool(x_->name(), arguments));
        break;
      }
      case Act::kKey:
        ASSERT_TRUE(Xdotool(x_->name(), {"key", "--window", id, step.what}));
        break;
      case Act::kCloseButton:
        ASSERT_TRUE(SendCloseButton(x_->display(), window_));
        break;
      case Act::kDestroyWindow:
        ASSERT_TRUE(Xdotool(x_->name(), {"windowclose", id}));
        break;
      case Act::kSecondLauncher: {
        // Once this run has let the install folder go, another launcher goes on at once and ends
        // as this one did, while this window stays.
        ASSERT_TRUE(awaitLog("the install folder is free for other runs"))
            << testing::PrintToString(process_->log());
        HeadlessRunSetup setup = headlessRunSetup({});
        setup.programFolder = root() / "program-2";
        const HeadlessRun second = RunHeadlessUpdater(setup);
        EXPECT_FALSE(second.logged("another run of the launcher is updating"))
            << testing::PrintToString(second.log);
        EXPECT_FALSE(second.printed(kWaitingText));
        EXPECT_EQ(second.exitCode, 2);
        EXPECT_EQ(second.output.empty() ? std::string() : second.output.back(),
                  scenario.errorMessage);
        ASSERT_TRUE(process_->running());
        break;
      }
    }
  }
}

TEST_P(UpdaterWindowTest, RunsAsTheUserDrivesIt) {
  const Scenario& scenario = GetParam();
  x_ = std::make_unique<PrivateXServer>(scenario.dpi, scenario.resettingServer);
  ASSERT_TRUE(x_->ok()) << "Xvfb did not start";
  scale_ = ScaleOf(scenario.dpi);
  prepare(scenario.machine);

  HeadlessRunSetup setup = runSetup(scenario.arguments);
  setup.environment.push_back("DISPLAY=" + x_->name());
  const fs::path pkexecRecord = root() / "pkexec.txt";
  if (scenario.elevates) {
    WriteFile(root() / "stand-ins" / "pkexec", kPkexecScript, /*executable=*/true);
    const char* path = std::getenv("PATH");
    setup.environment.push_back("PATH=" + (root() / "stand-ins").string() + ":" +
                                (path ? path : "/usr/bin:/bin"));
    setup.environment.push_back("PKEXEC_RECORD=" + pkexecRecord.string());
  }
  process_ = std::make_unique<UpdaterProcess>(setup);
  if (scenario.resettingServer) {
    // The launcher's connections are the server's only ones until its window is up.
    ASSERT_TRUE(awaitLog("screen: loading")) << testing::PrintToString(process_->log());
    ASSERT_TRUE(x_->connect());
  }
  const auto deadline = std::chrono::steady_clock::now() + kAwaitLimit;
  while (!(window_ = FindWindow(x_->display(), kTitle)) && process_->running() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(window_, 0u) << "no window named " << kTitle;

  drive(scenario);
  if (HasFatalFailure())
    return;  // the launcher is killed with the process object
  const HeadlessRun run = process_->finish();
  EXPECT_EQ(run.exitCode, 0);
  // Xlib's default error handler prints "X Error of failed request" before it ends the process.
  const std::string errors = ReadFileText(setup.outputFile.string() + ".stderr");
  EXPECT_EQ(errors.find("X Error"), std::string::npos) << errors;

  std::vector<std::string> screens;
  const std::string marker = "screen: ";
  for (const std::string& record : run.log) {
    const size_t at = record.find(marker);
    if (at != std::string::npos && record.rfind("I updater::UpdaterWindow::", 0) == 0)
      screens.push_back(record.substr(at + marker.size(),
                                      record.find(' ', at + marker.size()) - at - marker.size()));
  }
  EXPECT_EQ(screens, scenario.screens) << testing::PrintToString(run.log);

  switch (scenario.player) {
    case Player::kNone:
      EXPECT_FALSE(run.logged("createHProcess: startup result 1"));
      EXPECT_FALSE(run.player);
      break;
    case Player::kUserFolder:
      EXPECT_EQ(startedPlayer(run), playerRecord(userFolder(), scenario.arguments));
      break;
    case Player::kProgramFolder:
      EXPECT_EQ(startedPlayer(run), playerRecord(programFolder(), scenario.arguments));
      break;
  }
  if (scenario.player == Player::kNone) {
    // No test file and no player; a download cut short stays only as its partial file, which
    // the next run continues.
    for (const fs::path& folder : {programFolder(), userFolder()}) {
      for (const std::string& file : FilesBelow(folder)) {
        const std::string name = fs::path(file).filename().string();
        EXPECT_TRUE(file == "corvanta-updater" || file == "assets/quick.txt" ||
                    file == kLockFileName || name.starts_with(".corvanta-download-"))
            << file;
      }
    }
  } else {
    const fs::path installed =
        scenario.player == Player::kUserFolder ? userFolder() : programFolder();
    expectInstalledExactly(installed, {"assets/splash.txt", kPlayerName});
  }
  if (scenario.elevates) {
    const std::string program = (programFolder() / "corvanta-updater").string();
    EXPECT_EQ(ReadFileText(pkexecRecord), program + "\n--firewall\n");
    // The elevated copy added both exceptions.
    const std::string store = ReadFileText(firewallStore_);
    EXPECT_NE(store.find("Corvanta Client Updater"), std::string::npos) << store;
    EXPECT_NE(store.find("Corvanta Client Player"), std::string::npos) << store;
  }
  if (scenario.repairAfter) {
    setCannedFileList({{"assets/quick.txt", "quick", Md5Hex("quick")},
                       {"assets/slow.pak", "now served", Md5Hex("now served")}});
    const HeadlessRun repair = this->run();
    // Repaired; this release has no player, so the run ends on the code that says none started.
    EXPECT_EQ(repair.exitCode, 4);
    EXPECT_TRUE(repair.printed(kReadyText));
    expectInstalledExactly(userFolder(), {"assets/quick.txt", "assets/slow.pak"});
  }
}

const std::vector<std::string> kQuotedArguments = {"two words", "q\"uote", "back\\slash\\", ""};

INSTANTIATE_TEST_SUITE_P(
    Scenarios,
    UpdaterWindowTest,
    testing::Values(
        Scenario{"NoThenInstall",
                 Machine::kFresh,
                 0,
                 kQuotedArguments,
                 {{Act::kAwait, "firewall"},
                  {Act::kClick, "No"},
                  {Act::kAwait, "folder"},
                  {Act::kClick, "Install"}},
                 {"loading", "firewall", "folder", "update"},
                 Player::kUserFolder},
        Scenario{"YesAndRunOnlyByKeyboard",
                 Machine::kFresh,
                 0,
                 {},
                 {{Act::kAwait, "firewall"},
                  {Act::kKey, "Tab"},
                  {Act::kAwaitFocus, "Yes"},
                  {Act::kKey, "Tab"},
                  {Act::kAwaitFocus, "No"},
                  {Act::kKey, "Tab"},
                  {Act::kAwaitFocus, "Yes"},
                  {Act::kKey, "Return"},
                  {Act::kAwait, "folder"},
                  {Act::kKey, "Tab"},
                  {Act::kKey, "Tab"},
                  {Act::kAwaitFocus, "Run Only"},
                  {Act::kKey, "space"}},
                 {"loading", "firewall", "folder", "update"},
                 Player::kProgramFolder,
                 nullptr,
                 /*elevates=*/true},
        Scenario{"PortableAtScale1_5ClosedDuringTheDownload",
                 Machine::kPortableSlow,
                 144,
                 {},
                 {{Act::kAwait, "update"}, {Act::kAwaitProgress, ""}, {Act::kCloseButton, ""}},
                 {"loading", "update"},
                 Player::kNone},
        Scenario{"EscapeDuringTheDownloadAndTheNextRunRepairs",
                 Machine::kInstalledSlow,
                 0,
                 {},
                 {{Act::kAwait, "update"}, {Act::kAwaitProgress, ""}, {Act::kKey, "Escape"}},
                 {"loading", "update"},
                 Player::kNone,
                 nullptr,
                 false,
                 /*repairAfter=*/true},
        Scenario{"ServiceDownShowsTheCheckErrorAndExitEnds",
                 Machine::kServiceDown,
                 0,
                 {},
                 {{Act::kAwait, "error"}, {Act::kSecondLauncher, ""}, {Act::kClick, "Exit"}},
                 {"loading", "update", "error"},
                 Player::kNone,
                 kCheckFailedText},
        Scenario{"FailedDownloadShowsTheUpdateErrorAndTheCloseButtonEnds",
                 Machine::kBadDigest,
                 0,
                 {},
                 {{Act::kAwait, "error"}, {Act::kCloseButton, ""}},
                 {"loading", "update", "error"},
                 Player::kNone,
                 kUpdateFailedText},
        // The second click of a double-click lands where the next question has its buttons: it
        // must not answer that question ("Install" under "Yes", "Run Only" under "No"), whose
        // own click then chooses the other folder.
        Scenario{"DoubleClickOnYesAtScale1_25LeavesTheInstallQuestionToItsOwnClick",
                 Machine::kFresh,
                 120,
                 {},
                 {{Act::kAwait, "firewall"},
                  {Act::kDoubleClick, "Yes"},
                  {Act::kAwait, "folder"},
                  {Act::kClick, "Run Only"}},
                 {"loading", "firewall", "folder", "update"},
                 Player::kProgramFolder,
                 nullptr,
                 /*elevates=*/true},
        // Xft.dpi 1: the texts are still drawn (the layout checks the message line and captions).
        Scenario{"DoubleClickOnNoAtDpi1LeavesTheInstallQuestionToItsOwnClick",
                 Machine::kFresh,
                 1,
                 {},
                 {{Act::kAwait, "firewall"},
                  {Act::kDoubleClick, "No"},
                  {Act::kAwait, "folder"},
                  {Act::kClick, "Install"}},
                 {"loading", "firewall", "folder", "update"},
                 Player::kUserFolder},
        Scenario{"StartsUnderAServerThatResetsWhenItsLastClientLeaves",
                 Machine::kInstalledSlow,
                 0,
                 {},
                 {{Act::kAwait, "update"}, {Act::kAwaitProgress, ""}, {Act::kKey, "Escape"}},
                 {"loading", "update"},
                 Player::kNone,
                 nullptr,
                 false,
                 false,
                 /*resettingServer=*/true},
        // Ends as the close button does: exit code 0, the download stopped (what arrived stays in
        // its partial file), no X error printed.
        Scenario{"WindowDestroyedByAnotherProgramDuringTheDownload",
                 Machine::kPortableSlow,
                 0,
                 {},
                 {{Act::kAwait, "update"}, {Act::kAwaitProgress, ""}, {Act::kDestroyWindow, ""}},
                 {"loading", "update"},
                 Player::kNone}),
    [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
