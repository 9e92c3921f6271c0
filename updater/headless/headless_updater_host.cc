#include "updater/headless/headless_updater_host.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "app/core/folders.h"
#include "diagnostics/log_record.h"
#include "updater/tasks/check_firewall_task.h"
#include "updater/tasks/remove_file_function.h"
#include "updater/tasks/remove_old_files_task.h"
#include "updater/tasks/screen_texts.h"
#include "updater/tasks/select_working_folder_task.h"
#include "updater/tasks/start_add_firewall_rule.h"
#include "updater/tasks/start_check_working_folder_task.h"

namespace updater {

namespace {

constexpr int kLeftoverCleanupDelayMs = 500;
constexpr char kErrorEvent[] = "error";
// The download line changes at most this often: a terminal is no screen redrawn many times a
// second.
constexpr auto kDownloadLineInterval = std::chrono::seconds(1);
// Passes over the update screen's marks come at most this often, as a window's frames do (it draws
// at most 120 a second): what many files marked meanwhile is taken in one pass, instead of the
// workers waking this thread for each file of a long list.
constexpr auto kUpdatePassInterval = std::chrono::milliseconds(8);

}  // namespace

using tasks::kCheckingText;
using tasks::kDownloadingText;
using tasks::kFirewallQuestion;
using tasks::kInstallQuestion;
using tasks::kLoadingText;
using tasks::kNoChoiceText;
using tasks::kNoChoiceTitle;
using tasks::kReadyText;

HeadlessUpdaterHost::HeadlessUpdaterHost(std::string branch,
                                         std::string arguments,
                                         HeadlessAnswers answers)
    : branch_(std::move(branch)),
      arguments_(std::move(arguments)),
      answers_(std::move(answers)),
      reaction_(this, this),
      downloadLine_(model_.downloadMeter(), kDownloadLineInterval) {
  model_.errorState().addListener(this);
  model_.updateState().addListener(this);
}

HeadlessUpdaterHost::~HeadlessUpdaterHost() {
  model_.updateState().removeListener(this);
  model_.errorState().removeListener(this);
  // Stopped here rather than left to model_'s destructor: members go in reverse order of
  // declaration, so mutex_ and wake_ would be gone while workers could still call showScreen or
  // markEvent.
  model_.pool().AbortStop();
}

HeadlessReport HeadlessUpdaterHost::run() {
  HeadlessReport report;
  enterScreen(Screen::kLoading, report);
  model_.pool().postDelayed(
      std::make_shared<tasks::RemoveOldFilesTask>(GetProgramFolder(), tasks::kMovedAsideSuffix),
      kLeftoverCleanupDelayMs);
  model_.pool().post(std::make_shared<tasks::CheckFirewallTask>(this));

  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto woken = [this] {
      return pending_.has_value() || closeRequested_ ||
             std::any_of(events_.begin(), events_.end(), [](const auto& e) { return e.second; });
    };
    // While files download, the line wants a pass at least once per interval.
    if (onUpdateScreen_ && answers_.showDownloadLine)
      wake_.wait_for(lock, kDownloadLineInterval, woken);
    else
      wake_.wait(lock, woken);
    if (pending_) {
      const Screen screen = *pending_;
      pending_.reset();
      lock.unlock();
      if (!enterScreen(screen, report))
        return report;
      continue;
    }
    if (closeRequested_) {
      lock.unlock();
      // What was marked before the close is still shown, as the window's last frame would.
      updateScreen(report);
      report.outcome = model_.playerStarted() ? HeadlessOutcome::kPlayerStarted
                                              : HeadlessOutcome::kPlayerNotStarted;
      return report;
    }
    lock.unlock();

    const auto passStart = std::chrono::steady_clock::now();
    updateScreen(report);
    if (takeEvent(kErrorEvent)) {
      // The error screen replaces whatever was shown; a replaced update screen hears no more.
      {
        std::lock_guard<std::mutex> guard(mutex_);
        updateScreenMade_ = false;
      }
      if (onUpdateScreen_ && answers_.showDownloadLine) {
        if (const std::optional<std::string> line =
                downloadLine_.step(tasks::DownloadLine::Clock::now(), true)) {
          answers_.showDownloadLine(*line);
        }
      }
      onUpdateScreen_ = false;
      report.screens.push_back("error");
      report.errorMessage = model_.errorState().getError();
      show(report.errorMessage);
      // The error screen's only way on ends the program; here the run ends as a closed window.
      report.outcome = HeadlessOutcome::kError;
      return report;
    }
    if (onUpdateScreen_)
      std::this_thread::sleep_until(passStart + kUpdatePassInterval);
  }
}

bool HeadlessUpdaterHost::enterScreen(Screen screen, HeadlessReport& report) {
  switch (screen) {
    case Screen::kLoading:
      report.screens.push_back("loading");
      show(kLoadingText);
      return true;
    case Screen::kFirewall: {
      report.screens.push_back("firewall");
      show(kFirewallQuestion);
      // The buttons' tasks, run inline as a pressed button runs them.
      auto proceed = std::make_shared<tasks::StartCheckWorkingFolderTask>(this);
      if (answers_.addFirewallRule) {
        auto add = std::make_shared<tasks::StartAddFirewallRule>();
        add->addOnSuccess(proceed);
        add->Execute(nullptr);
      } else {
        proceed->Execute(nullptr);
      }
      return true;
    }
    case Screen::kFolder: {
      report.screens.push_back("folder");
      report.offeredFolders = model_.updateState().getUsableFolders();
      if (report.offeredFolders.empty()) {
        show(kNoChoiceTitle);
        show(kNoChoiceText);
      } else {
        show(kInstallQuestion);
      }
      std::optional<std::string> choice;
      if (answers_.chooseFolder && !report.offeredFolders.empty())
        choice = answers_.chooseFolder(report.offeredFolders);
      const auto& offered = report.offeredFolders;
      if (!choice || std::find(offered.begin(), offered.end(), *choice) == offered.end()) {
        report.outcome = HeadlessOutcome::kNoFolderChosen;
        return false;
      }
      std::make_shared<tasks::SelectWorkingFolderTask>(this, *choice)->Execute(nullptr);
      return true;
    }
    case Screen::kUpdate:
      report.screens.push_back("update");
      onUpdateScreen_ = true;
      show(kCheckingText);
      return true;
  }
  return true;
}

void HeadlessUpdaterHost::updateScreen(HeadlessReport& report) {
  const tasks::UpdateScreenReaction::Frame frame = reaction_.step();
  // The line first: once all is done it goes before "Everything is ready" shows.
  if (onUpdateScreen_ && answers_.showDownloadLine) {
    if (const std::optional<std::string> line =
            downloadLine_.step(tasks::DownloadLine::Clock::now(), frame.allDone)) {
      answers_.showDownloadLine(*line);
    }
  }
  // Each is shown, a wait too short to be seen by a window included: the output tells why a run
  // took as long as it did.
  if (frame.folderBusy)
    show(tasks::kWaitingText);
  if (frame.folderFree)
    show(kCheckingText);
  // The list's text first: the percentage read now may already be that of files downloaded after
  // the list came, when a fast install outran this pass.
  if (frame.listReady)
    show(kDownloadingText);
  if (frame.progress) {
    report.progress.push_back(*frame.progress);
    show(std::to_string(*frame.progress) + "%");
  }
  // AllDone can come again (an empty list reports it twice); the model starts the player once,
  // and the text, which a label would not change, is shown once.
  if (frame.allDone && !readyShown_) {
    readyShown_ = true;
    show(kReadyText);
  }
}

void HeadlessUpdaterHost::showScreen(Screen screen) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second request before the host wakes replaces the first, which then never enters the report.
  pending_ = screen;
  // Set with the request, not when the host enters the screen, so update events that arrive in
  // between already reach the reaction. A request for another screen turns them off again.
  updateScreenMade_ = screen == Screen::kUpdate;
  wake_.notify_all();
}

void HeadlessUpdaterHost::requestClose() {
  std::lock_guard<std::mutex> lock(mutex_);
  closeRequested_ = true;
  wake_.notify_all();
}

// The lock covers only the flag. It is released before the reaction runs, since marking an event
// through markEvent takes mutex_ again and would deadlock.
void HeadlessUpdaterHost::onEvent(states::UpdateStateEvents event) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!updateScreenMade_)
      return;
  }
  reaction_.onEvent(event);
}

void HeadlessUpdaterHost::onEvent(states::ErrorStateEvents event) {
  if (event == states::ErrorStateEvents::ErrorRaised)
    markEvent(kErrorEvent);
}

// Reads and clears under one lock, so a mark set meanwhile is either returned now or kept for the
// next call. Several marks before one take count as one.
bool HeadlessUpdaterHost::takeEvent(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = events_.find(name);
  if (found == events_.end())
    return false;
  const bool marked = found->second;
  found->second = false;
  return marked;
}

void HeadlessUpdaterHost::markEvent(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool& marked = events_[name];
  // Marked already: the host has not taken it yet, and was woken when it was marked.
  if (marked)
    return;
  marked = true;
  wake_.notify_all();
}

void HeadlessUpdaterHost::show(const std::string& text) {
  LOG_INFO("updater::HeadlessUpdaterHost::show") << text;
  if (answers_.show)
    answers_.show(text);
}

}  // namespace updater
