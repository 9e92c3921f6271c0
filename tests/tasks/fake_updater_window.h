#ifndef TESTS_TASKS_FAKE_UPDATER_WINDOW_H_
#define TESTS_TASKS_FAKE_UPDATER_WINDOW_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "updater/tasks/updater_api.h"
#include "updater/tasks/updater_window_interface.h"

// Stands in for the updater window in task tests: owns a model, keeps the screens asked for and
// the close requests. Any thread.
class FakeUpdaterWindow : public updater::UpdaterWindowInterface {
 public:
  explicit FakeUpdaterWindow(std::string branch = "", std::string arguments = "")
      : branch_(std::move(branch)), arguments_(std::move(arguments)) {}

  updater::UpdaterApi& model() override { return model_; }
  std::string branch() const override { return branch_; }
  std::string arguments() const override { return arguments_; }

  void showScreen(updater::Screen screen) override {
    std::lock_guard<std::mutex> lock(mutex_);
    screens_.push_back(screen);
    changed_.notify_all();
  }
  void requestClose() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++closeRequests_;
    changed_.notify_all();
  }

  std::vector<updater::Screen> screens() {
    std::lock_guard<std::mutex> lock(mutex_);
    return screens_;
  }
  int closeRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closeRequests_;
  }
  // Waits at most 20 s for `screen` to be asked for; false when it was not.
  bool awaitScreen(updater::Screen screen) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (updater::Screen shown : screens_) {
        if (shown == screen)
          return true;
      }
      return false;
    });
  }

 private:
  const std::string branch_;
  const std::string arguments_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<updater::Screen> screens_;
  int closeRequests_ = 0;
  // Last, so that its pool is stopped before anything the tasks use here goes.
  updater::UpdaterApi model_;
};

// Polls `condition` every 5 ms for at most 20 s.
inline bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

#endif  // TESTS_TASKS_FAKE_UPDATER_WINDOW_H_
