// Choosing the update server: the list from the service, one timed request per server in
// parallel, and the fastest chosen once, after the last test.

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/https_test_fixture.h"
#include "tests/support/event_recorder.h"
#include "tests/support/delaying_tcp_proxy.h"
#include "tests/support/posix_environment.h"
#include "tests/tasks/fake_updater_window.h"
#include "updater/tasks/check_server_speed_task.h"
#include "updater/tasks/select_best_update_server.h"
#include "updater/tasks/update_servers_test_task.h"

namespace updater::tasks {
namespace {

using states::UpdateState;
using states::UpdateStateEvents;
using Servers = std::map<std::string, int64_t>;

constexpr char kServersListPath[] = "/api/v1/update_servers_list.json";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string ServersList(const std::vector<std::string>& urls) {
  std::string list;
  for (const std::string& url : urls)
    list += (list.empty() ? "\"" : ",\"") + url + "\"";
  return R"({"status":1,"response":{"servers":[)" + list + "]}}";
}

class ServerSelectionTest : public HttpsTest {
 protected:
  void SetUp() override {
    HttpsTest::SetUp();
    server_->setResponse("/", TestResponse{200, "ok"});
    state().addListener(&events_);
  }
  void TearDown() override { state().removeListener(&events_); }

  UpdateState& state() { return window_.model().updateState(); }
  int serverSelectedCount() {
    int count = 0;
    for (UpdateStateEvents event : events_.take())
      count += event == UpdateStateEvents::ServerSelected;
    return count;
  }
  FakeUpdaterWindow window_;
  EventRecorder<UpdateStateEvents> events_;
};

TEST_F(ServerSelectionTest, SmallestTimeWinsAndTiesGoToTheFirstUrl) {
  struct Case {
    Servers servers;
    std::string selected;
  };
  const std::vector<Case> cases = {
      {{{"https://a", 120}, {"https://b", 80}}, "https://b"},
      {{{"https://a", 80}, {"https://b", 80}}, "https://a"},
      {{{"https://a", UpdateState::kNotMeasured}, {"https://b", 3000}}, "https://b"},
      {{{"https://a", UpdateState::kNotMeasured}, {"https://b", UpdateState::kNotMeasured}},
       "https://a"},
      {{{"https://c", 0}}, "https://c"},
  };
  for (const Case& c : cases) {
    FakeUpdaterWindow window;
    std::vector<std::string> urls;
    for (const auto& [url, time] : c.servers)
      urls.push_back(url);
    window.model().updateState().addServers(urls);
    for (const auto& [url, time] : c.servers)
      window.model().updateState().setServerSpeed(url, time);
    EXPECT_TRUE(SelectBestUpdateServer(&window.model()).process());
    EXPECT_EQ(window.model().updateState().getSelectedServer(), c.selected) << c.selected;
  }
}

TEST_F(ServerSelectionTest, ListedServersAreTimedAndTheFastestIsSelectedOnce) {
  // Two mirrors of the test server. The slow one forwards only once the fast one's speed test has
  // ended (its client closes the connection when done) and its own delay has passed: slower in
  // order, whatever the machine's pace. The delay covers a slow test that starts only after the
  // fast one has ended, and leaves 1.5 s of the 2 s a speed test may take for the answer to come.
  constexpr std::chrono::milliseconds kDelay(500);
  const DelayingTcpProxy fast(server_->port(), DelayingTcpProxy::Mode::kForward);
  const DelayingTcpProxy slow(server_->port(), DelayingTcpProxy::Mode::kForward, kDelay,
                              [&] { return fast.endedConnections() > 0; });
  const std::vector<std::string> urls = {fast.url(""), slow.url("")};
  server_->setResponse(kServersListPath, TestResponse{200, ServersList(urls)});
  setenv("CORVANTA_SERVICE_URL", server_->url("").c_str(), 1);

  EXPECT_TRUE(UpdateServersTestTask(&window_.model()).process());
  ASSERT_TRUE(WaitUntil([&] { return !state().getSelectedServer().empty(); }));
  EXPECT_EQ(state().getSelectedServer(), fast.url(""));
  const Servers servers = state().getServers();
  ASSERT_EQ(servers.size(), 2u);
  // Both were timed, the slow one with its delay in; a tie would have left the choice to the URL
  // order, which the ports decide.
  EXPECT_NE(servers.at(slow.url("")), UpdateState::kNotMeasured);
  EXPECT_GE(servers.at(slow.url("")), kDelay.count());
  EXPECT_LT(servers.at(fast.url("")), servers.at(slow.url("")));
  // The join hands on exactly once, after both tests.
  window_.model().pool().AbortStop();
  EXPECT_EQ(serverSelectedCount(), 1);
}

TEST_F(ServerSelectionTest, UnreachableServerKeepsItsUnmeasuredTime) {
  const std::string refusing = RefusingUrl("");
  state().addServers({refusing, server_->url("")});
  window_.model().startServerSpeedTests();
  ASSERT_TRUE(WaitUntil([&] { return !state().getSelectedServer().empty(); }));
  EXPECT_EQ(state().getSelectedServer(), server_->url(""));
  EXPECT_EQ(state().getServers().at(refusing), UpdateState::kNotMeasured);
  // Three timed attempts at the unreachable one, one at the other.
  int refusingAttempts = 0;
  int answeringAttempts = 0;
  for (const std::string& message : log_.messagesOf("LogObjectLiveTime::~LogObjectLiveTime")) {
    refusingAttempts += EndsWith(message, ", measuring " + refusing);
    answeringAttempts += EndsWith(message, ", measuring " + server_->url(""));
  }
  EXPECT_EQ(refusingAttempts, 3);
  EXPECT_EQ(answeringAttempts, 1);
}

TEST_F(ServerSelectionTest, WhenNoServerAnswersTheFirstUrlIsSelected) {
  const std::string first = RefusingUrl("");
  const std::string second = RefusingUrl("");
  state().addServers({first, second});
  window_.model().startServerSpeedTests();
  ASSERT_TRUE(WaitUntil([&] { return !state().getSelectedServer().empty(); }));
  EXPECT_EQ(state().getSelectedServer(), std::min(first, second));
  for (const auto& [url, time] : state().getServers())
    EXPECT_EQ(time, UpdateState::kNotMeasured) << url;
}

TEST_F(ServerSelectionTest, EmptyListFailsLikeAListThatCannotBeFetched) {
  server_->setResponse(kServersListPath, TestResponse{200, ServersList({})});
  setenv("CORVANTA_SERVICE_URL", server_->url("").c_str(), 1);
  EXPECT_FALSE(UpdateServersTestTask(&window_.model()).process());
  EXPECT_EQ(server_->requestTargets().size(), 3u);
  window_.model().pool().AbortStop();
  EXPECT_EQ(serverSelectedCount(), 0);
  EXPECT_TRUE(state().getServers().empty());
}

TEST_F(ServerSelectionTest, ListThatCannotBeFetchedFailsAfterThreeAttempts) {
  server_->setResponse(kServersListPath, TestResponse{500, "down"});
  setenv("CORVANTA_SERVICE_URL", server_->url("").c_str(), 1);
  EXPECT_FALSE(UpdateServersTestTask(&window_.model()).process());
  EXPECT_EQ(server_->requestTargets().size(), 3u);
  EXPECT_EQ(serverSelectedCount(), 0);
}

TEST_F(ServerSelectionTest, AbortedTasksMakeNoFurtherAttempt) {
  setenv("CORVANTA_SERVICE_URL", server_->url("").c_str(), 1);
  UpdateServersTestTask list(&window_.model());
  list.abort();
  EXPECT_FALSE(list.process());
  CheckServerSpeedTask speed(&window_.model(), server_->url(""));
  speed.abort();
  EXPECT_FALSE(speed.process());
  EXPECT_TRUE(server_->requestTargets().empty());
}

}  // namespace
}  // namespace updater::tasks
