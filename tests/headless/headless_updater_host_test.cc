// A whole run without a window, in this process: the firewall check, the folder step (the tests'
// program folder holds a "lib", so it is taken), server selection, the file list, and either the
// player start or the error screen. Runs again under ThreadSanitizer.

#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "platform/built_in_settings.h"
#include "tests/support/https_test_fixture.h"
#include "tests/support/posix_environment.h"
#if defined(_WIN32)
#include "tests/support/roaming_folder_override_win.h"
#endif
#include "tests/support/temp_folder.h"
#include "updater/headless/headless_updater_host.h"

#if defined(_WIN32)
#include "tests/system/fake_firewall_com_win.h"
#endif

namespace updater {
namespace {

using Strings = std::vector<std::string>;

constexpr char kEmptyList[] = R"({"status":1,"response":{"update_required":false,"files":[]}})";

class HeadlessUpdaterHostTest : public HttpsTest {
 protected:
  void SetUp() override {
    HttpsTest::SetUp();
    server_->setResponse("/", TestResponse{200, "ok"});
    server_->setResponse("/api/v1/update_servers_list.json",
                         TestResponse{200, R"({"status":1,"response":{"servers":[")" +
                                               server_->url("") + R"("]}})"});
    setenv("CORVANTA_SERVICE_URL", server_->url("").c_str(), 1);
    // The per-user folder is made below the test's data folder, not in the user's own.
#if defined(_WIN32)
    roamingFolder_ = std::make_unique<RoamingFolderOverride>(data_.path());
#else
    setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
#endif
    // No store folder: the firewall cannot be asked, so nothing is asked. (Windows asks the
    // system's firewall instead.)
    setenv(platform::kFirewallStoreSetting, (data_.path() / "no-store/firewall.json").c_str(), 1);
  }
  void TearDown() override {
#if defined(_WIN32)
    roamingFolder_.reset();
#else
    unsetenv("XDG_DATA_HOME");
#endif
    unsetenv(platform::kFirewallStoreSetting);
  }

  HeadlessReport run(const std::string& arguments = "") {
    HeadlessAnswers answers;
    answers.show = [this](const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      shown_.push_back(text);
    };
    HeadlessUpdaterHost host("", arguments, answers);
    return host.run();
  }
  bool wasShown(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(shown_.begin(), shown_.end(), text) != shown_.end();
  }

  TempFolder data_;
#if defined(_WIN32)
  std::unique_ptr<RoamingFolderOverride> roamingFolder_;
#endif
  std::mutex mutex_;
  Strings shown_;
};

TEST_F(HeadlessUpdaterHostTest, EmptyListEndsInThePlayerStartAndTheWindowClosing) {
  server_->setResponse("/updater/check_update.json", TestResponse{200, kEmptyList});
  const HeadlessReport report = run();
  // The start was tried; the tests' program folder holds no player to start.
  EXPECT_EQ(report.outcome, HeadlessOutcome::kPlayerNotStarted);
  ASSERT_FALSE(report.screens.empty());
  EXPECT_EQ(report.screens.back(), "update");
  EXPECT_EQ(std::count(report.screens.begin(), report.screens.end(), "folder"), 0);
  // The folder step made the per-user candidate in the roaming folder set up here.
  EXPECT_TRUE(boost::filesystem::is_directory(data_.path() / "Corvanta"));
  ASSERT_FALSE(report.progress.empty());
  EXPECT_EQ(report.progress.back(), 100u);
  EXPECT_TRUE(wasShown("Everything is ready"));
  // The tests' program folder has no player in its "lib".
  EXPECT_TRUE(log_.contains("startup error 2"));
  // The file list came from the selected server.
  const Strings targets = server_->requestTargets();
  EXPECT_NE(std::find_if(targets.begin(), targets.end(),
                         [](const std::string& t) { return t.rfind("/updater/", 0) == 0; }),
            targets.end());
}

TEST_F(HeadlessUpdaterHostTest, MissingExceptionAsksFirstAndTheAnswerNoGoesOn) {
#if defined(_WIN32)
  // Fake firewall objects in the system's place, listing no exception; made before the run's pool
  // worker checks them and gone after the run.
  FakeFirewall firewall;
#else
  setenv(platform::kFirewallStoreSetting, data_.write("store/firewall.json", "[]").c_str(), 1);
#endif
  server_->setResponse("/updater/check_update.json", TestResponse{200, kEmptyList});
  const HeadlessReport report = run();
  // Through to the player's start, which finds no player here.
  EXPECT_EQ(report.outcome, HeadlessOutcome::kPlayerNotStarted);
  EXPECT_NE(std::find(report.screens.begin(), report.screens.end(), "firewall"),
            report.screens.end());
  EXPECT_EQ(report.screens.back(), "update");
#if defined(_WIN32)
  EXPECT_EQ(firewall.outstanding(), Strings{});
#endif
}

TEST_F(HeadlessUpdaterHostTest, NoFileListEndsOnTheErrorScreen) {
  server_->setResponse("/updater/check_update.json", TestResponse{503, "busy"});
  const HeadlessReport report = run();
  EXPECT_EQ(report.outcome, HeadlessOutcome::kError);
  EXPECT_EQ(report.screens.back(), "error");
  EXPECT_EQ(report.errorMessage, "Failed to check updates, are you connected to the Internet?");
  EXPECT_TRUE(wasShown(report.errorMessage));
  EXPECT_FALSE(log_.contains("startup result"));
}

}  // namespace
}  // namespace updater
