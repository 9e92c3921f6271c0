/*
 * Runs libcurl fetches over TLS through DelayingTcpProxy objects to an HTTPS server in this
 * process, and checks what the client sees as well as what the proxy and the server counted. The
 * certificates are made once and shared, while the server belongs to one test and outlives the
 * proxies, which are locals of the test body. Fetch blocks until its transfer ends, so tests that
 * must act in the meantime run it on another thread with std::async. WaitFor then polls the
 * counters and request list that other threads change, which is how a test knows that a connection
 * has reached the wanted state.
 */
#include "tests/support/delaying_tcp_proxy.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "tests/support/test_certificates.h"
#include "tests/support/test_https_server.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

struct Fetched {
  CURLcode code = CURLE_OK;
  std::string body;
  milliseconds took{0};
};

// Write callback for libcurl: it may be called many times for one body, so it appends. Returning
// any other number than the bytes offered would make libcurl abort the transfer with a write
// error.
size_t Append(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// A GET with libcurl that trusts only `caPem` and checks the server's name as usual.
Fetched Fetch(const std::string& url, const std::string& caPem, milliseconds timeout) {
  Fetched fetched;
  CURL* curl = curl_easy_init();
  curl_blob ca{const_cast<char*>(caPem.data()), caPem.size(), CURL_BLOB_COPY};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  // Several Fetch calls can run at once on different threads, where time-outs built on signals
  // would not be thread-safe.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetched.body);
  // The clock starts before the connection is made, so the time taken covers connecting, the TLS
  // handshake and any wait inside the proxy.
  const Clock::time_point start = Clock::now();
  fetched.code = curl_easy_perform(curl);
  fetched.took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  curl_easy_cleanup(curl);
  return fetched;
}

// Waits, for at most 20 s, until `done` holds.
template <typename Condition>
bool WaitFor(Condition done) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
  while (!done() && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(5));
  // Asked once more after the loop, so a condition that came true during the last sleep still
  // counts. `done` is therefore called again after it has held, and must go on holding.
  return done();
}

class DelayingTcpProxyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A static local, so libcurl is initialised once even if the suite is set up repeatedly in one
    // process.
    static const bool initialised = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    ASSERT_TRUE(initialised);
  }

  static const TestPki& Pki() {
    static const TestPki pki = MakeTestPki("proxied");
    return pki;
  }

  // A new server for each test, so its list of request targets starts empty.
  TestHttpsServer server_{Pki().serverCertificatePem, Pki().serverKeyPem};
};

TEST_F(DelayingTcpProxyTest, AForwardedRequestTakesAtLeastTheDelayAndKeepsTheCertificateCheck) {
  server_.setResponse("/hello", {200, "hello through the proxy"});
  const milliseconds delay(300);
  DelayingTcpProxy proxy(server_.port(), DelayingTcpProxy::Mode::kForward, delay);

  const Fetched fetched = Fetch(proxy.url("/hello"), Pki().caPem, milliseconds(20000));

  EXPECT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
  EXPECT_EQ(fetched.body, "hello through the proxy");
  // The proxy counts its delay from accepting, which comes after the client's clock has started,
  // so the measured time cannot be the shorter one. Cutting to whole milliseconds does no harm:
  // 300.7 ms becomes 300, which still passes.
  EXPECT_GE(fetched.took, delay);
  EXPECT_EQ(proxy.acceptedConnections(), 1);

  // The bytes pass untouched, so a client that trusts another authority still refuses the server.
  const Fetched untrusted =
      Fetch(proxy.url("/hello"), MakeTestPki("other").caPem, milliseconds(20000));
  EXPECT_EQ(untrusted.code, CURLE_PEER_FAILED_VERIFICATION) << curl_easy_strerror(untrusted.code);
  // The refused client gives up during the handshake, before it sends a request, so only the first
  // fetch is listed.
  EXPECT_EQ(server_.requestTargets(), std::vector<std::string>{"/hello"});
}

TEST_F(DelayingTcpProxyTest, AHeldConnectionIsForwardedOnceItsConditionHolds) {
  server_.setResponse("/hello", {200, "hello once let through"});
  // Both are shared between the test's thread and the proxy's thread, which calls the condition,
  // hence the atomics. They are declared before the proxy because its callback refers to them
  // until it is destroyed.
  std::atomic<bool> open{false};
  std::atomic<int> asked{0};
  DelayingTcpProxy proxy(server_.port(), DelayingTcpProxy::Mode::kForward, milliseconds(0), [&] {
    ++asked;
    return open.load();
  });
  std::future<Fetched> request = std::async(std::launch::async, [&] {
    return Fetch(proxy.url("/hello"), Pki().caPem, milliseconds(60000));
  });
  // Asked again and again while the connection waits, which has not reached the server meanwhile.
  ASSERT_TRUE(WaitFor([&] { return asked.load() >= 3; }));
  EXPECT_TRUE(server_.requestTargets().empty());
  open = true;

  const Fetched fetched = request.get();
  EXPECT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
  EXPECT_EQ(fetched.body, "hello once let through");
  // The client closed its connection when it was done.
  EXPECT_TRUE(WaitFor([&] { return proxy.endedConnections() == 1; }));
}

TEST_F(DelayingTcpProxyTest, LargeBodiesOnParallelConnectionsArriveWhole) {
  TestResponse large;
  // This is 3145745 bytes; the odd 17 keep the size from being a multiple of a usual buffer size,
  // so a last, partly filled piece has to be passed on too.
  large.generatedSize = 3 * 1024 * 1024 + 17;
  server_.setResponse("/large", large);
  std::string expected(large.generatedSize, '\0');
  for (uint64_t i = 0; i < large.generatedSize; ++i)
    expected[i] = static_cast<char>(GeneratedByte(i));
  DelayingTcpProxy proxy(server_.port(), DelayingTcpProxy::Mode::kForward, milliseconds(20));

  // All four fetches are started before the first get(), so their connections overlap. Declared
  // after the proxy and `expected`, the futures are destroyed first, and the destructor of a
  // std::async future waits for its thread.
  std::vector<std::future<Fetched>> fetches;
  for (int i = 0; i < 4; ++i) {
    fetches.push_back(std::async(std::launch::async, [&] {
      return Fetch(proxy.url("/large"), Pki().caPem, milliseconds(60000));
    }));
  }
  for (std::future<Fetched>& fetch : fetches) {
    const Fetched fetched = fetch.get();
    EXPECT_EQ(fetched.code, CURLE_OK) << curl_easy_strerror(fetched.code);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size received and not two bodies
    // of 3 MB.
    EXPECT_TRUE(fetched.body == expected) << "got " << fetched.body.size() << " bytes";
  }
  EXPECT_EQ(proxy.acceptedConnections(), 4);
}

TEST_F(DelayingTcpProxyTest, AStalledProxyMakesTheClientTimeOut) {
  server_.setResponse("/hello", {200, "never seen"});
  DelayingTcpProxy proxy(server_.port(), DelayingTcpProxy::Mode::kStall);

  // Connecting succeeds, but the TLS handshake gets no answer, so only the client's own 300 ms
  // limit ends the call.
  const Fetched fetched = Fetch(proxy.url("/hello"), Pki().caPem, milliseconds(300));

  EXPECT_EQ(fetched.code, CURLE_OPERATION_TIMEDOUT) << curl_easy_strerror(fetched.code);
  // The kernel completes the connection before the proxy's thread accepts it, which may come
  // after the client has given up.
  EXPECT_TRUE(WaitFor([&] { return proxy.acceptedConnections() == 1; }));
  EXPECT_TRUE(server_.requestTargets().empty());
}

// Reads from `socket` until it fails; the error it ends with.
boost::system::error_code ReadUntilClosed(tcp::socket& socket) {
  // The data read is thrown away; only the final error matters. The reads block, so this returns
  // only once the other side closes or the connection fails.
  std::vector<char> buffer(4096);
  boost::system::error_code error;
  while (!error)
    socket.read_some(asio::buffer(buffer), error);
  return error;
}

TEST_F(DelayingTcpProxyTest, DestructionClosesEveryOpenConnection) {
  TestResponse slow;
  slow.fault = TestResponse::Fault::kDelayHeaders;
  slow.delay = milliseconds(60000);
  server_.setResponse("/slow", slow);
  // Declared before the sockets, which must be destroyed before the io_context they belong to.
  asio::io_context io;
  std::vector<tcp::socket> clients;
  // Lives outside the block below, because the destructor of a std::async future waits for its
  // thread. Leaving the block must destroy the proxies while the fetch is still under way.
  std::future<Fetched> request;
  {
    // One request forwarded and waiting for its answer, one connection waiting for its delay, and
    // one stalled.
    DelayingTcpProxy forwarding(server_.port(), DelayingTcpProxy::Mode::kForward);
    DelayingTcpProxy waiting(server_.port(), DelayingTcpProxy::Mode::kForward, milliseconds(60000));
    DelayingTcpProxy stalled(server_.port(), DelayingTcpProxy::Mode::kStall);
    // The URL is copied into the lambda, since the fetch may outlast the proxy it came from.
    request = std::async(std::launch::async, [url = forwarding.url("/slow")] {
      return Fetch(url, Pki().caPem, milliseconds(60000));
    });
    for (const DelayingTcpProxy* proxy : {&waiting, &stalled}) {
      clients.emplace_back(io);
      clients.back().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), proxy->port()));
    }
    // All three connections must be in their intended state before the block ends; otherwise
    // destruction might meet a connection that was not yet accepted or forwarded.
    ASSERT_TRUE(WaitFor([&] { return !server_.requestTargets().empty(); }));
    ASSERT_TRUE(WaitFor(
        [&] { return waiting.acceptedConnections() == 1 && stalled.acceptedConnections() == 1; }));
  }

  const Fetched fetched = request.get();
  EXPECT_NE(fetched.code, CURLE_OK);
  // The fetch has to fail because its connection was cut. Reaching its 60 s limit would mean that
  // destroying the proxy had not closed it.
  EXPECT_NE(fetched.code, CURLE_OPERATION_TIMEDOUT) << "the connection was left open";
  for (tcp::socket& client : clients) {
    const boost::system::error_code error = ReadUntilClosed(client);
    EXPECT_TRUE(error == asio::error::eof || error == asio::error::connection_reset)
        << error.message();
  }
}

}  // namespace
