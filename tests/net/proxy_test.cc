/*
 * Sends requests to a local HTTPS server while environment variables name a local proxy that
 * refuses whatever it gets. The records of the two sides decide a case: a CONNECT line at the
 * proxy and nothing at the server means the proxy was used, the reverse means a direct connection.
 * The last test asks the platform layer for the settings without any transfer, which shows which
 * variable was picked.
 */
#include <stdlib.h>

#include <utility>  // before Boost.Asio 1.74's awaitable.hpp, which uses std::exchange without it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "net/curl_helper.h"
#include "platform/proxy_settings.h"
#include "tests/support/https_test_fixture.h"
#include "tests/support/posix_environment.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// A plain-TCP proxy on 127.0.0.1 that records the first line of each request (a CONNECT for an
// https URL) and refuses it with 403.
class RefusingProxy {
 public:
  // Port 0 lets the system pick a free port, and the acceptor listens once constructed, so url()
  // works at once and an early client waits in the queue. The coroutine is spawned before the
  // thread starts because io_.run() returns immediately when it has no work.
  RefusingProxy() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    asio::co_spawn(io_, accept(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  // accept() loops without end, so run() does not return by itself: stopping io_ has to come
  // before the join.
  ~RefusingProxy() {
    io_.stop();
    thread_.join();
  }

  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
  }
  std::vector<std::string> requestLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  asio::awaitable<void> accept() {
    for (;;) {
      tcp::socket socket = co_await acceptor_.async_accept(asio::use_awaitable);
      // The empty handler drops the exception answer() ends with when a client hangs up early; the
      // loop goes on accepting.
      asio::co_spawn(io_, answer(std::move(socket)), [](std::exception_ptr) {});
    }
  }
  // The request line is stored before the 403 goes out, so a client that has seen the refusal
  // finds its line in requestLines(). A head that fills 64 KiB without a blank line fails the read
  // and is not recorded.
  asio::awaitable<void> answer(tcp::socket socket) {
    asio::streambuf buffer(64 * 1024);
    co_await asio::async_read_until(socket, buffer, "\r\n\r\n", asio::use_awaitable);
    std::string head(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(head.substr(0, head.find("\r\n")));
    }
    static const std::string kRefusal = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    co_await asio::async_write(socket, asio::buffer(kRefusal), asio::use_awaitable);
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

struct ProxyCase {
  const char* name;
  // Variables to set; "$proxy" stands for the recording proxy's URL.
  std::vector<std::pair<const char*, const char*>> environment;
  bool via_proxy;
};

using ProxyTest = HttpsTest;

// The Windows proxy settings come from the current user's Internet settings in the registry, not
// from the environment these cases set. Under Wine no stored setting reads as automatic detection
// rather than as "not found", and the stored form Wine accepts is not worked out yet.
constexpr char kRegistryProxyNotPorted[] =
    "the Windows proxy settings come from the registry; these cases set environment variables "
    "(the registry cases under Wine are not written yet)";

TEST_F(ProxyTest, ProxyRules) {
#if defined(_WIN32)
  GTEST_SKIP() << kRegistryProxyNotPorted;
#endif
  // In "first set wins" the lower-case name is looked at first: its "::" means a direct
  // connection, so the proxy in HTTPS_PROXY goes unused.
  const std::vector<ProxyCase> cases = {
      {"no settings", {}, false},
      {"https_proxy", {{"https_proxy", "$proxy"}}, true},
      {"HTTPS_PROXY", {{"HTTPS_PROXY", "$proxy"}}, true},
      {"all_proxy", {{"all_proxy", "$proxy"}}, true},
      {"ALL_PROXY", {{"ALL_PROXY", "$proxy"}}, true},
      {"first set wins", {{"https_proxy", "::"}, {"HTTPS_PROXY", "$proxy"}}, false},
      {"proxy ::", {{"https_proxy", "::"}}, false},
      {"proxy :", {{"all_proxy", ":"}}, false},
      {"bypass :", {{"https_proxy", "$proxy"}, {"no_proxy", ":"}}, false},
      {"bypass ::", {{"https_proxy", "$proxy"}, {"NO_PROXY", "::"}}, false},
      // The bypass list is read but never applied.
      {"bypass list not applied", {{"https_proxy", "$proxy"}, {"no_proxy", "127.0.0.1"}}, true},
      {"bypass only", {{"no_proxy", "127.0.0.1"}}, false},
  };
  server_->setResponse("/doc", TestResponse{200, "{}"});
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(c.name);
    RefusingProxy proxy;
    // The checks below compare whole request records, and a variable left from the case before
    // would change the route, so the fixture is set up anew for each case.
    SetUp();
    server_->setResponse("/doc", TestResponse{200, "{}"});
    for (const auto& [name, value] : c.environment)
      setenv(name, std::string(value) == "$proxy" ? proxy.url().c_str() : value, 1);

    CURLHelper helper;
    const bool result = helper.requestGET(server_->url("/doc"));
    if (c.via_proxy) {
      EXPECT_FALSE(result);
      EXPECT_EQ(proxy.requestLines(),
                std::vector<std::string>{"CONNECT 127.0.0.1:" + std::to_string(server_->port()) +
                                         " HTTP/1.1"});
      // A refused tunnel must fail the request, not fall back to a direct connection.
      EXPECT_TRUE(server_->requestTargets().empty());
    } else {
      EXPECT_TRUE(result);
      EXPECT_TRUE(proxy.requestLines().empty());
      EXPECT_EQ(server_->requestTargets(), std::vector<std::string>{"/doc"});
    }
  }
}

TEST(ProxySettingsTest, NoVariableIsTheNotFoundCase) {
#if defined(_WIN32)
  GTEST_SKIP() << kRegistryProxyNotPorted;
#endif
  for (const char* name :
       {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    unsetenv(name);
  platform::ProxyConfig config;
  int error = 0;
  EXPECT_FALSE(platform::ProxyConfigForCurrentUser(&config, &error));
  EXPECT_EQ(error, platform::kProxyConfigNotFound);

  // The two proxy variables differ in value, so the result shows that HTTPS_PROXY wins over
  // ALL_PROXY.
  setenv("ALL_PROXY", "http://all:1", 1);
  setenv("HTTPS_PROXY", "http://upper:1", 1);
  setenv("NO_PROXY", "example.org", 1);
  ASSERT_TRUE(platform::ProxyConfigForCurrentUser(&config, &error));
  EXPECT_TRUE(config.hasProxy);
  EXPECT_EQ(config.proxy, "http://upper:1");
  EXPECT_TRUE(config.hasProxyBypass);
  EXPECT_EQ(config.proxyBypass, "example.org");
  EXPECT_FALSE(config.hasAutoConfigUrl);
  EXPECT_FALSE(config.autoDetect);
}

}  // namespace
