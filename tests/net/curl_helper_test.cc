#include "net/curl_helper.h"

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "net/transfer_limits.h"
#include "tests/net/https_test_fixture.h"

namespace {

using namespace std::chrono_literals;
using Fault = TestResponse::Fault;
using Clock = std::chrono::steady_clock;

constexpr char kGet[] = "CURLHelper::requestGET";

std::string Body(const CURLHelper& helper) {
  return std::string(reinterpret_cast<const char*>(helper.response()), helper.responseSize());
}

TestResponse Answer(unsigned status,
                    const std::string& body,
                    Fault fault = Fault::kNone,
                    std::chrono::milliseconds delay = 0ms) {
  TestResponse response;
  response.status = status;
  response.body = body;
  response.fault = fault;
  response.delay = delay;
  return response;
}

using CURLHelperTest = HttpsTest;

// Counts the certificates in the trust store of the TLS connection, read while the response
// headers arrive (the connection is reachable from the handle only during a transfer).
class InspectedHelper : public CURLHelper {
 public:
  InspectedHelper() {
    curl_easy_setopt(handle(), CURLOPT_HEADERFUNCTION, &InspectedHelper::OnHeader);
    curl_easy_setopt(handle(), CURLOPT_HEADERDATA, this);
  }
  int trustStoreSize() const { return trust_store_size_; }

 private:
  static size_t OnHeader(char*, size_t size, size_t count, void* object) {
    auto* self = static_cast<InspectedHelper*>(object);
    curl_tlssessioninfo* info = nullptr;
    if (curl_easy_getinfo(self->handle(), CURLINFO_TLS_SSL_PTR, &info) == CURLE_OK && info &&
        info->backend == CURLSSLBACKEND_OPENSSL && info->internals) {
      SSL_CTX* context = SSL_get_SSL_CTX(static_cast<SSL*>(info->internals));
      self->trust_store_size_ =
          sk_X509_OBJECT_num(X509_STORE_get0_objects(SSL_CTX_get_cert_store(context)));
    }
    return size * count;
  }

  int trust_store_size_ = -1;
};

TEST_F(CURLHelperTest, OkResponseIsKeptAndTheTimerOmitsTheQuery) {
  server_->setResponse("/doc", Answer(200, "{\"status\":1}"));
  InspectedHelper helper;
  EXPECT_TRUE(helper.requestGET(server_->url("/doc?token=secret&x=1")));
  EXPECT_EQ(Body(helper), "{\"status\":1}");
  EXPECT_EQ(helper.lastResult(), CURLE_OK);
  EXPECT_EQ(helper.lastHttpCode(), 200);

  const auto timers = log_.messagesOf("LogObjectLiveTime::~LogObjectLiveTime");
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_TRUE(timers[0].ends_with(" ms, CURL Get " + server_->url("/doc"))) << timers[0];
  EXPECT_FALSE(log_.contains("secret"));
  // Trust: the four built-in certificates and the one authority of CORVANTA_CA_FILE, nothing of
  // the system's bundle.
  EXPECT_EQ(helper.trustStoreSize(), 5);
}

TEST_F(CURLHelperTest, NotFoundKeepsItsBody) {
  server_->setResponse("/missing", Answer(404, "no such document"));
  CURLHelper helper;
  const std::string url = server_->url("/missing?q=1");
  EXPECT_FALSE(helper.requestGET(url));
  EXPECT_EQ(Body(helper), "no such document");
  EXPECT_EQ(helper.lastHttpCode(), 404);
  EXPECT_EQ(log_.messagesOf(kGet), std::vector<std::string>{"curl failed GET http: 404 " + url});
}

TEST_F(CURLHelperTest, RefusedConnectionOnAFirstRequestLogsBothRecords) {
  CURLHelper helper;
  const std::string url = RefusingUrl("/doc");
  EXPECT_FALSE(helper.requestGET(url));
  EXPECT_EQ(helper.lastResult(), CURLE_COULDNT_CONNECT);
  EXPECT_EQ(log_.messagesOf(kGet),
            (std::vector<std::string>{std::string("curl_easy_perform() failed: ") +
                                          curl_easy_strerror(CURLE_COULDNT_CONNECT),
                                      "curl failed GET http: 0 " + url}));
}

TEST_F(CURLHelperTest, FailureAfterACompletedTransferShowsThatTransfersCode) {
  server_->setResponse("/missing", Answer(404, ""));
  CURLHelper helper;
  EXPECT_FALSE(helper.requestGET(server_->url("/missing")));
  log_.take();
  const std::string url = RefusingUrl("/doc");
  EXPECT_FALSE(helper.requestGET(url));
  EXPECT_EQ(helper.lastHttpCode(), 404);
  EXPECT_EQ(MessagesStartingWith(kGet, "curl failed GET http: "),
            std::vector<std::string>{"curl failed GET http: 404 " + url});
}

// Lets a test see the body as it arrives.
class ObservedHelper : public CURLHelper {
 public:
  using CURLHelper::setBodyObserver;
};

TEST_F(CURLHelperTest, InterruptEndsALongTransferFromAnotherThread) {
  // Endless at 64 KiB every 20 ms: the document cap (20 s) and the time-out (10 s) are far off.
  server_->setResponse("/endless", Answer(200, "", Fault::kEndlessChunked, 20ms));
  ObservedHelper helper;
  std::mutex mutex;
  std::condition_variable changed;
  bool receiving = false;
  bool finished = false;
  helper.setBodyObserver([&](const uint8_t*, size_t) {
    std::lock_guard<std::mutex> lock(mutex);
    receiving = true;
    changed.notify_all();
  });
  helper.interrupt();  // raised before the request: dropped when it starts
  // Interrupts once the body is arriving, from a thread of its own.
  std::thread aborter([&] {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return receiving || finished; });
    if (!finished)
      helper.interrupt();
  });
  const bool result = helper.requestGET(server_->url("/endless"));
  {
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    changed.notify_all();
  }
  aborter.join();
  EXPECT_FALSE(result);
  EXPECT_TRUE(helper.lastResult() == CURLE_WRITE_ERROR ||
              helper.lastResult() == CURLE_ABORTED_BY_CALLBACK)
      << helper.lastResult();
  EXPECT_FALSE(helper.isInterruptPending());
  EXPECT_GT(helper.responseSize(), 0u);  // what arrived before the interrupt
  EXPECT_TRUE(log_.messagesOf("CURLHelper::WriteCallback").empty()) << "the cap ended it";
}

struct SlowCase {
  const char* name;
  Fault fault;
  bool dummy;  // requestDummy (fixed 2 s) instead of requestGET with a 1 s time-out
  std::chrono::milliseconds at_least;
};

TEST_F(CURLHelperTest, SlowServersRunIntoTheTimeOuts) {
  const std::vector<SlowCase> cases = {
      {"no answer", Fault::kDelayHeaders, false, 900ms},
      {"stalled body", Fault::kStallBody, false, 900ms},
      {"dummy, no answer", Fault::kDelayHeaders, true, 1900ms},
  };
  for (const SlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    server_->setResponse("/slow", Answer(200, "{\"status\":1}", c.fault, 6s));
    CURLHelper helper;
    helper.setTimeout(1);
    const auto start = Clock::now();
    const bool result = c.dummy ? helper.requestDummy(server_->url("/slow"))
                                : helper.requestGET(server_->url("/slow"));
    const auto elapsed = Clock::now() - start;
    EXPECT_FALSE(result);
    EXPECT_EQ(helper.lastResult(), CURLE_OPERATION_TIMEDOUT);
    EXPECT_GE(elapsed, c.at_least);
    // Well before the server's 6 s, so the limit ended it; the slack is for a loaded machine.
    EXPECT_LT(elapsed, c.at_least + 3s);
  }
}

TEST_F(CURLHelperTest, DummyRequestLogsNoHttpRecord) {
  server_->setResponse("/missing", Answer(404, "gone"));
  CURLHelper helper;
  EXPECT_FALSE(helper.requestDummy(server_->url("/missing?x")));
  EXPECT_EQ(Body(helper), "gone");
  EXPECT_TRUE(log_.messagesOf("CURLHelper::requestDummy").empty());
  server_->setResponse("/ok", Answer(200, "fine"));
  EXPECT_TRUE(helper.requestDummy(server_->url("/ok")));
}

TEST_F(CURLHelperTest, UntrustedCertificateFails) {
  const TestPki other = MakeTestPki("untrusted");
  TestHttpsServer untrusted(other.serverCertificatePem, other.serverKeyPem);
  untrusted.setResponse("/doc", Answer(200, "{}"));
  CURLHelper helper;
  EXPECT_FALSE(helper.requestGET(untrusted.url("/doc")));
  EXPECT_EQ(helper.lastResult(), CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_TRUE(untrusted.requestTargets().empty());
}

TEST_F(CURLHelperTest, WithoutTheCaFileOnlyTheBuiltInCertificatesAreTrusted) {
  unsetenv("CORVANTA_CA_FILE");
  server_->setResponse("/doc", Answer(200, "{}"));
  CURLHelper helper;
  EXPECT_FALSE(helper.requestGET(server_->url("/doc")));
  EXPECT_EQ(helper.lastResult(), CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(CURLHelperTest, OnlyHttpsIsAccepted) {
  const std::vector<std::string> urls = {
      "file:///etc/hostname",
      "http://127.0.0.1:" + std::to_string(server_->port()) + "/doc",
      "ftp://127.0.0.1/doc",
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    CURLHelper helper;
    EXPECT_FALSE(helper.requestGET(url));
    EXPECT_EQ(helper.lastResult(), CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_EQ(helper.responseSize(), 0u);
  }
}

TEST_F(CURLHelperTest, BrokenAnswersFail) {
  const std::vector<std::pair<const char*, Fault>> cases = {
      {"truncated", Fault::kTruncated},
      {"closed early", Fault::kCloseEarly},
  };
  for (const auto& [name, fault] : cases) {
    SCOPED_TRACE(name);
    server_->setResponse("/broken", Answer(200, "{\"status\":1}", fault));
    CURLHelper helper;
    EXPECT_FALSE(helper.requestGET(server_->url("/broken")));
    // libcurl words these several ways (partial file, empty reply, TLS read error).
    EXPECT_NE(helper.lastResult(), CURLE_OK);
    EXPECT_EQ(MessagesStartingWith(kGet, "curl_easy_perform() failed: ").size(), 1u);
  }
}

TEST_F(CURLHelperTest, EndlessDocumentStopsAtTheCap) {
  server_->setResponse("/endless", Answer(200, "", Fault::kEndlessChunked));
  CURLHelper helper;
  EXPECT_FALSE(helper.requestGET(server_->url("/endless")));
  EXPECT_EQ(helper.lastResult(), CURLE_WRITE_ERROR);
  EXPECT_LE(helper.responseSize(), kMaxDocumentSize);
  EXPECT_GT(helper.responseSize(), kMaxDocumentSize - (1u << 20));
  EXPECT_EQ(log_.messagesOf("CURLHelper::WriteCallback"),
            std::vector<std::string>{"response body passes the limit of 67108864 bytes"});
}

}  // namespace
