// Server selection as the updater executable does it: the reference service lists mirrors that
// are forwarders of different speeds in front of a second service over the same releases, and
// the file list comes from the fastest.

#include <chrono>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "tests/headless/headless_fixture.h"
#include "tests/support/delaying_tcp_proxy.h"

namespace {

namespace fs = boost::filesystem;
using namespace std::chrono_literals;

// The mirrors are named by host, so that their URL order is fixed whatever ports they were given:
// libcurl resolves every name under "localhost" to 127.0.0.1 itself (no resolver is asked), and
// the test certificate covers the names under "mirrors.localhost".
std::string MirrorUrl(const std::string& host,
                      const DelayingTcpProxy& proxy,
                      const std::string& target) {
  return "https://" + host + ".mirrors.localhost:" + std::to_string(proxy.port()) + target;
}

struct MirrorCase {
  const char* name;
  DelayingTcpProxy::Mode otherMode;
  std::chrono::milliseconds otherDelay;
  // Speed tests made through the other mirror: one when it answers, all three when it never
  // does.
  size_t otherSpeedTests;
};

// Names the case in test listings (instead of its bytes).
void PrintTo(const MirrorCase& c, std::ostream* out) {
  *out << c.name;
}

class HeadlessMirrorTest : public HeadlessUpdateTest,
                           public testing::WithParamInterface<MirrorCase> {};

TEST_P(HeadlessMirrorTest, FileListComesFromTheFastestMirror) {
  const MirrorCase& c = GetParam();
  // The mirrors forward to a service of their own over the same releases; the one the updater
  // asks for the server list names them.
  ServiceConfig config;
  config.listen_port = 0;
  config.releases = releasesRoot();
  config.cert = SharedTestCertificates().cert;
  config.key = SharedTestCertificates().key;
  config.threads = 2;
  TestUpdateService behind(config);
  std::string error;
  ASSERT_TRUE(behind.start(&error)) << error;
  behind.runThreads();

  // The other mirror ("a") sorts first, so that it would win a tie and is the choice when no
  // mirror could be timed: only the measurement can pick the fast one ("b"). When it forwards,
  // it does so only after the fast mirror's speed test has ended (its client closes the
  // connection when done), and after its own delay: slower in order, whatever the machine's pace.
  const DelayingTcpProxy fastProxy(behind.port(), DelayingTcpProxy::Mode::kForward);
  const DelayingTcpProxy otherProxy(behind.port(), c.otherMode, c.otherDelay,
                                    [&] { return fastProxy.endedConnections() > 0; });
  const auto other = [&](const std::string& target) { return MirrorUrl("a", otherProxy, target); };
  const auto fast = [&](const std::string& target) { return MirrorUrl("b", fastProxy, target); };

  startService([&](ServiceConfig* config) { config->mirrors = {other(""), fast("")}; });
  serviceUrl_ = url("");
  updateServerUrl_ = "https://127.0.0.1:" + std::to_string(ClosedPort());
  addRelease("release", {{kPlayerName, PlayerProgram()}}, kPlayerAccessModes);
  fs::create_directories(userFolder() / "lib");

  const HeadlessRun result = run();

  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.printedInOrder(kCheckingText, kReadyText));
  EXPECT_EQ(result.loggedEndingCount("CURL Dummy " + fast("")), 1u);
  EXPECT_EQ(result.loggedEndingCount("CURL Dummy " + other("")), c.otherSpeedTests);
  EXPECT_EQ(result.loggedCount("CURL Get " + fast("/updater/check_update.json")), 1u)
      << testing::PrintToString(result.log);
  EXPECT_EQ(result.loggedCount("CURL Get " + other("/updater/check_update.json")), 0u);
  expectInstalledExactly(userFolder(), {kPlayerName});
  EXPECT_EQ(startedPlayer(result), playerRecord(userFolder(), {}));
}

INSTANTIATE_TEST_SUITE_P(
    Mirrors,
    HeadlessMirrorTest,
    // The delay covers a speed test of the other mirror that starts only after the fast one's
    // has ended; it leaves 1.5 s of the 2 s a speed test may take for the answer to come.
    testing::Values(MirrorCase{"Slower", DelayingTcpProxy::Mode::kForward, 500ms, 1},
                    MirrorCase{"TimingOut", DelayingTcpProxy::Mode::kStall, 0ms, 3}),
    [](const testing::TestParamInfo<MirrorCase>& info) { return std::string(info.param.name); });

}  // namespace
