#include "updater/headless/headless_updater_host.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/core/folders.h"
#include "diagnostics/log_record.h"
#include "updater/tasks/check_firewall_task.h"
#include "updater/tasks/exit_task.h"
#include "updater/tasks/remove_old_files_task.h"
#include "updater/tasks/select_working_folder_task.h"
#include "updater/tasks/start_add_firewall_rule.h"
#include "updater/tasks/start_check_working_folder_task.h"
#include "updater/tasks/start_update_task.h"

namespace updater {

namespace {

constexpr int kLeftoverCleanupDelayMs = 500;
constexpr char kLeftoverSuffix[] = ".remove";

// The texts the screens show.
constexpr char kLoadingText[] = "Loading...";
constexpr char kFirewallQuestion[] =
    "Corvanta needs to create a firewall exception in order to run, would you like to continue?";
constexpr char kInstallQuestion[] = "Would you like to install Corvanta?";
constexpr char kNoChoiceTitle[] = "Oops...";
constexpr char kNoChoiceText[] =
    "Unable to find installation path, do you have write permissions to current folder?";
constexpr char kCheckingText[] = "Checking updates...";
constexpr char kDownloadingText[] = "Downloading updates, please wait...";
constexpr char kReadyText[] = "Everything is ready";

constexpr char kProgressEvent[] = "progress";
constexpr char kUpdateListEvent[] = "update_list";
constexpr char kAllDownloadedEvent[] = "all_downloaded";
constexpr char kErrorEvent[] = "error";

}  // namespace

HeadlessUpdaterHost::HeadlessUpdaterHost(std::string branch,
                                         std::string arguments,
                                         HeadlessAnswers answers)
    : branch_(std::move(branch)), arguments_(std::move(arguments)), answers_(std::move(answers)) {
  model_.errorState().addListener(this);
  model_.updateState().addListener(this);
}

HeadlessUpdaterHost::~HeadlessUpdaterHost() {
  model_.updateState().removeListener(this);
  model_.errorState().removeListener(this);
  model_.pool().AbortStop();
}

HeadlessReport HeadlessUpdaterHost::run() {
  HeadlessReport report;
  enterScreen(Screen::kLoading, report);
  model_.pool().postDelayed(
      std::make_shared<tasks::RemoveOldFilesTask>(GetProgramFolder(), kLeftoverSuffix),
      kLeftoverCleanupDelayMs);
  model_.pool().post(std::make_shared<tasks::CheckFirewallTask>(this));

  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] {
      return pending_.has_value() || closeRequested_ ||
             std::any_of(events_.begin(), events_.end(), [](const auto& e) { return e.second; });
    });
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
      report.outcome = HeadlessOutcome::kPlayerStarted;
      return report;
    }
    lock.unlock();

    updateScreen(report);
    if (takeEvent(kErrorEvent)) {
      // The error screen replaces whatever was shown; a replaced update screen hears no more.
      {
        std::lock_guard<std::mutex> guard(mutex_);
        updateScreenMade_ = false;
      }
      report.screens.push_back("error");
      report.errorMessage = model_.errorState().getError();
      show(report.errorMessage);
      // The error screen's only way on ends the program; here the run ends as a closed window.
      report.outcome = HeadlessOutcome::kError;
      return report;
    }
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
      show(kCheckingText);
      return true;
  }
  return true;
}

void HeadlessUpdaterHost::updateScreen(HeadlessReport& report) {
  // The list's text first: the percentage read now may already be that of files downloaded after
  // the list came, when a fast install outran this pass.
  if (takeEvent(kUpdateListEvent))
    show(kDownloadingText);
  if (takeEvent(kProgressEvent)) {
    const uint32_t percent = model_.updateState().getProgress();
    report.progress.push_back(percent);
    show(std::to_string(percent) + "%");
  }
  // AllDone can come again (an empty list reports it twice); the model starts the player once,
  // and the text is shown once.
  if (takeEvent(kAllDownloadedEvent)) {
    if (!readyShown_)
      show(kReadyText);
    readyShown_ = true;
    model_.pool().post(std::make_shared<tasks::ExitTask>(1, this));
  }
}

void HeadlessUpdaterHost::showScreen(Screen screen) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ = screen;
  updateScreenMade_ = screen == Screen::kUpdate;
  wake_.notify_all();
}

void HeadlessUpdaterHost::requestClose() {
  std::lock_guard<std::mutex> lock(mutex_);
  closeRequested_ = true;
  wake_.notify_all();
}

void HeadlessUpdaterHost::onEvent(states::UpdateStateEvents event) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!updateScreenMade_)
      return;
  }
  switch (event) {
    case states::UpdateStateEvents::ServerSelected:
      model_.pool().post(std::make_shared<tasks::StartUpdateTask>(this));
      break;
    case states::UpdateStateEvents::UpdateListReady:
      markEvent(kUpdateListEvent);
      model_.startFileCheck(model_.updateState().getSelectedPath());
      break;
    case states::UpdateStateEvents::ProgressChanged:
      markEvent(kProgressEvent);
      break;
    case states::UpdateStateEvents::FilesNeedWork:
      model_.startFileUpdates(model_.updateState().getSelectedPath());
      break;
    case states::UpdateStateEvents::FileWritten:
      break;
    case states::UpdateStateEvents::AllDone:
      markEvent(kAllDownloadedEvent);
      break;
  }
}

void HeadlessUpdaterHost::onEvent(states::ErrorStateEvents event) {
  if (event == states::ErrorStateEvents::ErrorRaised)
    markEvent(kErrorEvent);
}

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
  events_[name] = true;
  wake_.notify_all();
}

void HeadlessUpdaterHost::show(const std::string& text) {
  LOG_INFO("updater::HeadlessUpdaterHost::show") << text;
  if (answers_.show)
    answers_.show(text);
}

}  // namespace updater
