// Hostile and broken clients: paths that try to leave the release, malformed requests, and
// connections that stall. The service must answer with 404 / 400 or hang up, and stay up.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/filesystem/operations.hpp>

#include "tests/support/service_harness.h"

namespace {

namespace fs = boost::filesystem;
using std::chrono::milliseconds;

// Starts an update service for each test, sends it hostile, malformed or stalled traffic, and
// checks the status, the body and whether the connection ended. The fixture first builds a release
// tree with secrets and symlinks planted around it, and each test then starts the service itself,
// so a test can pass its own configuration. Requests that must arrive byte for byte go over a raw
// TLS exchange, while ordinary ones use the curl helper. The stall tests reuse the same tree
// through a derived, parameterised fixture and bring their own time-out.
constexpr char kSecret[] = "top secret outside the release";
// How long an exchange may take before the client gives up: far above a loaded machine's slowest
// answer, and above the stall time-out below.
constexpr milliseconds kExchangeLimit(20000);

// The tree is written before each test, but the service is not started here: every test must call
// startService() before it uses service() or url().
class UpdateServiceGuardTest : public ServiceTest {
 protected:
  void SetUp() override {
    writeRelease("player-win/release/lib/Corvanta.exe", "player");
    writeRelease("player-win/release/release.json", R"({"version": "1"})");
    writeRelease("player-win/beta/notes.txt", "beta notes");
    // Outside --releases, and inside it but outside the release folder.
    temp_.write("secret.txt", kSecret);
    // Copies of the secret lie at several depths so that an escaping path would meet a real file.
    // For example, release/../secret.txt lands on player-win/secret.txt, and
    // release/../../secret.txt on this one. Without them a 404 could merely mean that nothing was
    // there.
    writeRelease("secret.txt", kSecret);
    writeRelease("player-win/secret.txt", kSecret);
    const std::string release = releasesRoot() + "/player-win/release";
    fs::create_symlink(temp_.path() / "secret.txt", release + "/link-out");
    fs::create_symlink(temp_.path(), release + "/dir-out");
    fs::create_symlink(releasesRoot() + "/secret.txt", release + "/link-to-root");
    // A relative link target is resolved from the folder holding the link, so this one climbs from
    // release to player-win/secret.txt, while link-in below stays inside the release.
    fs::create_symlink("../secret.txt", release + "/link-up");
    fs::create_symlink("lib/Corvanta.exe", release + "/link-in");
    // An absolute link is refused even when it ends inside the release: links are resolved
    // beneath the release folder, where "/" would leave it.
    fs::create_symlink(release + "/lib/Corvanta.exe", release + "/link-absolute");
  }

  // The target goes into the request line untouched, with its dots and escapes. "Connection:
  // close" makes the service end the exchange after its answer, so the client need not wait for a
  // time-out.
  std::string get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  }
};

// Raw requests matter here because curl by default squashes "/../" and "/./" before sending, and
// the service would then not see the paths under test. Some targets name things that do exist,
// such as release.json, the lib folder and "./lib/Corvanta.exe", and must still give 404.
TEST_F(UpdateServiceGuardTest, PathsLeavingTheReleaseAreNotFoundAndServeNothingOutside) {
  startService();
  const std::vector<std::string> targets = {
      "/files/player-win/release/../secret.txt",
      "/files/player-win/release/../../secret.txt",
      "/files/player-win/release/../../../secret.txt",
      "/files/player-win/release/lib/../../secret.txt",
      "/files/player-win/release/%2e%2e/secret.txt",
      "/files/player-win/release/%2E%2E/%2E%2E/secret.txt",
      "/files/player-win/release/..%2fsecret.txt",
      "/files/player-win/release/..%2F..%2F..%2Fsecret.txt",
      "/files/player-win/release/%2e%2e%2f%2e%2e%2fsecret.txt",
      "/files/player-win/release/lib%2f..%2f..%2fsecret.txt",
      "/files/player-win/release/%2Fetc%2Fpasswd",
      "/files/player-win/release//etc/passwd",
      "/files/player-win/release/./lib/Corvanta.exe",
      "/files/player-win/release/lib/Corvanta.exe%00.txt",
      "/files/player-win/..%2Fsecret.txt/x",
      "/files/player-win/../player-win/secret.txt",
      "/files/../secret.txt/x/y",
      "/files/%2e%2e/%2e%2e/secret.txt",
      "/files/player-win/release/link-out",
      "/files/player-win/release/link-to-root",
      "/files/player-win/release/link-up",
      "/files/player-win/release/link-absolute",
      "/files/player-win/release/dir-out/secret.txt",
      "/files/player-win/release/release.json",
      "/files/player-win/release/lib",
      "/files/player-win/release/",
      "/files/player-win/release",
      "/files/player-win/nightly/lib/Corvanta.exe",
      "/files/player-mac/release/lib/Corvanta.exe",
      "/files/secret.txt",
      "/nothing/here"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    const RawExchange exchange = RawTlsExchange(service().port(), get(target), kExchangeLimit);
    EXPECT_EQ(RawStatus(exchange.received), 404) << exchange.received;
    // The status alone would not show a leak in the body, so the secret's text is looked for as
    // well, in everything received.
    EXPECT_EQ(exchange.received.find(kSecret), std::string::npos);
  }
}

TEST_F(UpdateServiceGuardTest, LinksInsideTheReleaseAreServedAndListedLinksOutsideAreNot) {
  startService();
  const HttpAnswer inside = CurlGet(url("/files/player-win/release/link-in"));
  EXPECT_EQ(inside.status, 200);
  EXPECT_EQ(inside.body, "player");

  const HttpAnswer list =
      CurlGet(url("/updater/check_update.json?product=player-win&version=1&branch=release"));
  EXPECT_EQ(list.status, 200);
  EXPECT_NE(list.body.find(R"("filename":"link-in")"), std::string::npos) << list.body;
  // These are substring searches over the whole list, so "secret" also catches a path such as
  // dir-out/secret.txt, which would appear if the listing followed the directory link.
  for (const char* name : {"link-out", "dir-out", "link-to-root", "link-up", "link-absolute",
                           "secret", "release.json"})
    EXPECT_EQ(list.body.find(name), std::string::npos) << name << " in " << list.body;
}

struct MalformedCase {
  std::string name;
  std::string request;
  int status;
};

// Every case gets a connection of its own. Only the Post case asks for closing; for the others the
// close has to be the service's own decision after the error.
TEST_F(UpdateServiceGuardTest, MalformedRequestsAreAnsweredAndTheConnectionClosed) {
  startService();
  const std::string list_target = "/updater/check_update.json";
  const std::vector<MalformedCase> cases = {
      {.name = "Garbage", .request = "GARBAGE\r\n\r\n", .status = 400},
      {.name = "NoVersion",
       .request = "GET /api/v1/update_servers_list.json\r\n\r\n",
       .status = 400},
      {.name = "BadVersion", .request = "GET / HTTP/9.9\r\nHost: x\r\n\r\n", .status = 400},
      {.name = "HeaderWithoutColon", .request = "GET / HTTP/1.1\r\nHost x\r\n\r\n", .status = 400},
      {.name = "TargetWithoutSlash",
       .request = "GET files HTTP/1.1\r\nHost: x\r\n\r\n",
       .status = 400},
      {.name = "HugeHeader",
       .request = "GET / HTTP/1.1\r\nHost: x\r\nX-Fill: " + std::string(40000, 'a') + "\r\n\r\n",
       .status = 400},
      {.name = "BodyOnGet",
       .request = "GET /api/v1/update_servers_list.json HTTP/1.1\r\nHost: x\r\n"
                  "Content-Length: 5\r\n\r\nhello",
       .status = 400},
      {.name = "BadLength",
       .request = "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n",
       .status = 400},
      {.name = "MissingBranch",
       .request = "GET " + list_target + "?product=player-win&version=1 HTTP/1.1\r\n\r\n",
       .status = 400},
      {.name = "MissingEverything",
       .request = "GET " + list_target + " HTTP/1.1\r\n\r\n",
       .status = 400},
      {.name = "BadEscapeInQuery",
       .request = "GET " + list_target + "?product=%zz&version=1&branch=release HTTP/1.1\r\n\r\n",
       .status = 400},
      {.name = "CutEscapeInQuery",
       .request = "GET " + list_target + "?product=a&version=1&branch=releas%2 HTTP/1.1\r\n\r\n",
       .status = 400},
      {.name = "BadEscapeInPath",
       .request = "GET /files/player-win/release/%g1 HTTP/1.1\r\n\r\n",
       .status = 400},
      {.name = "Post",
       .request = "POST /api/v1/update_servers_list.json HTTP/1.1\r\nHost: x\r\n"
                  "Connection: close\r\n\r\n",
       .status = 405},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RawExchange exchange = RawTlsExchange(service().port(), c.request, kExchangeLimit);
    EXPECT_EQ(RawStatus(exchange.received), c.status) << exchange.received;
    // This tells a close by the service from a client that gave up at kExchangeLimit.
    EXPECT_TRUE(exchange.closed_by_server);
  }
  // And the service goes on serving.
  const HttpAnswer next = CurlGet(url("/api/v1/update_servers_list.json"));
  EXPECT_EQ(next.status, 200);
}

// Both requests are sent together on one connection. The first has no Connection field, which in
// HTTP/1.1 means keep it open; the second, built by get(), asks for the close that ends the
// exchange.
TEST_F(UpdateServiceGuardTest, KeepsTheConnectionForRequestsInTurn) {
  startService();
  const std::string first =
      "GET /files/player-win/beta/notes.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const RawExchange exchange = RawTlsExchange(
      service().port(), first + get("/files/player-win/release/lib/Corvanta.exe"), kExchangeLimit);
  EXPECT_TRUE(exchange.closed_by_server);
  // The first answer starts at offset 0, so searching from 1 finds the second status line. Neither
  // file's content contains "HTTP/1.1", which would mislead the search.
  const size_t second = exchange.received.find("HTTP/1.1", 1);
  ASSERT_NE(second, std::string::npos) << exchange.received;
  EXPECT_EQ(RawStatus(exchange.received), 200);
  EXPECT_EQ(RawStatus(exchange.received.substr(second)), 200);
  EXPECT_NE(exchange.received.find("beta notes"), std::string::npos);
  // 6 is the length of "player", the content written in SetUp(), and must change with it. The
  // ASSERT above guarantees at least 9 received bytes, so the subtraction cannot wrap round.
  EXPECT_EQ(exchange.received.substr(exchange.received.size() - 6), "player");
}

// With handshake false the client stays on plain TCP and request is not used.
struct StallCase {
  std::string name;
  bool handshake;
  std::string request;

  // GoogleTest finds this by argument-dependent lookup; without it, it would print a failing
  // parameter as raw bytes.
  friend void PrintTo(const StallCase& stall, std::ostream* out) { *out << stall.name; }
};

// WithParamInterface adds only the parameter, since the fixture already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class StalledClientTest : public UpdateServiceGuardTest,
                          public testing::WithParamInterface<StallCase> {};

TEST_P(StalledClientTest, IsDroppedAfterTheTimeOut) {
  startService([](ServiceConfig* config) { config->timeout_seconds = 1; });
  RawExchange exchange;
  if (GetParam().handshake) {
    exchange = RawTlsExchange(service().port(), GetParam().request, kExchangeLimit);
    EXPECT_TRUE(exchange.handshake_done);
  } else {
    // Plain TCP that never starts the handshake; timed from before the connection, as the service
    // times it from its accepting.
    const auto start = std::chrono::steady_clock::now();
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), service().port()});
    char byte;
    // The close arrives as an error on this read. A byte from the service would instead complete
    // it without one, leaving closed_by_server false and failing the test.
    socket.async_read_some(
        boost::asio::buffer(&byte, 1), [&](boost::system::error_code ec, size_t) {
          exchange.closed_by_server = static_cast<bool>(ec);
          exchange.elapsed =
              std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
        });
    // Returns as soon as the read has completed, as no other work is queued, or at the limit if
    // the service keeps the connection open. The handler runs only inside this call, while the
    // locals it refers to are alive.
    io.run_for(kExchangeLimit);
  }
  EXPECT_TRUE(exchange.closed_by_server);
  // The 1 s limit, not the 30 s default, with a loaded machine's slack.
  EXPECT_GE(exchange.elapsed.count(), 800);
  // The bound is also below kExchangeLimit, so an exchange that ran until the client gave up
  // cannot pass.
  EXPECT_LT(exchange.elapsed.count(), 10000);
  // A stalled client is dropped without an answer, so no status is found, even after half a
  // header.
  EXPECT_EQ(RawStatus(exchange.received), 0) << exchange.received;
}

// The last argument names each test after its case, so case names must be unique and limited to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Clients,
    StalledClientTest,
    testing::Values(StallCase{.name = "NoHandshake", .handshake = false, .request = ""},
                    StallCase{.name = "IdleAfterHandshake", .handshake = true, .request = ""},
                    StallCase{.name = "HalfAHeader",
                              .handshake = true,
                              .request = "GET /api/v1/update_servers_list.json HTTP/1.1\r\n"}),
    [](const testing::TestParamInfo<StallCase>& info) { return info.param.name; });

}  // namespace
