#include "net/curl_helper.h"

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "net/transfer_limits.h"
#include "tests/support/https_test_fixture.h"
#include "tests/support/posix_environment.h"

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

  // Each request's own answer is recorded apart, whether its transfer completed or not.
  EXPECT_EQ(helper.lastAnswer().httpCode, 0);
  server_->setResponse("/cut", Answer(200, "cut short", Fault::kTruncated));
  EXPECT_FALSE(helper.requestGET(server_->url("/cut")));
  EXPECT_EQ(helper.lastResult(), CURLE_PARTIAL_FILE);
  EXPECT_EQ(helper.lastHttpCode(), 404);
  EXPECT_EQ(helper.lastAnswer().httpCode, 200);
}

// Takes the body through a sink of its own and reports each chunk.
class ObservedHelper : public CURLHelper, private BodySink {
 public:
  explicit ObservedHelper(std::function<void()> on_chunk) : on_chunk_(std::move(on_chunk)) {
    setBodySink(this);
  }
  uint64_t received() const { return received_; }

 private:
  bool write(const uint8_t*, size_t size) override {
    received_ += size;
    on_chunk_();
    return true;
  }

  std::function<void()> on_chunk_;
  uint64_t received_ = 0;
};

TEST_F(CURLHelperTest, InterruptEndsALongTransferFromAnotherThreadAndEveryLaterRequest) {
  // Endless at 64 KiB every 20 ms: the document cap (20 s) and the time-out (10 s) are far off.
  server_->setResponse("/endless", Answer(200, "", Fault::kEndlessChunked, 20ms));
  server_->setResponse("/doc", Answer(200, "{}"));
  std::mutex mutex;
  std::condition_variable changed;
  bool receiving = false;
  bool finished = false;
  ObservedHelper helper([&] {
    std::lock_guard<std::mutex> lock(mutex);
    receiving = true;
    changed.notify_all();
  });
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
  EXPECT_GT(helper.received(), 0u);  // what arrived before the interrupt
  EXPECT_TRUE(log_.messagesOf("CURLHelper::WriteCallback").empty()) << "the cap ended it";

  // The interrupt stays: the owner's next attempt ends at once, without reaching the server.
  const size_t requests = server_->requestTargets().size();
  EXPECT_TRUE(helper.isInterrupted());
  EXPECT_FALSE(helper.requestGET(server_->url("/doc")));
  EXPECT_FALSE(helper.requestDummy(server_->url("/doc")));
  EXPECT_EQ(helper.lastResult(), CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(server_->requestTargets().size(), requests);
}

// Raises the interrupt from inside a request, at the n-th report libcurl makes about the transfer
// (resolving, connecting, each TLS handshake record, the request going out), so that a loop over n
// places it at every step a request goes through.
class InterruptAtStep : public CURLHelper {
 public:
  explicit InterruptAtStep(int step) : step_(step) {
    curl_easy_setopt(handle(), CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(handle(), CURLOPT_DEBUGFUNCTION, &InterruptAtStep::OnDebug);
    curl_easy_setopt(handle(), CURLOPT_DEBUGDATA, this);
  }
  // The number of the report that said the request went out; -1 before that.
  int sentAt() const { return sent_at_.load(); }
  bool raised() const { return raised_.load(); }

 private:
  static int OnDebug(CURL*, curl_infotype type, char*, size_t, void* object) {
    auto* self = static_cast<InterruptAtStep*>(object);
    const int step = self->steps_++;
    if (type == CURLINFO_HEADER_OUT && self->sent_at_.load() < 0)
      self->sent_at_.store(step);
    if (step == self->step_) {
      self->raised_.store(true);
      self->interrupt();
    }
    return 0;
  }

  const int step_;
  int steps_ = 0;
  std::atomic<int> sent_at_{-1};
  std::atomic<bool> raised_{false};
};

TEST_F(CURLHelperTest, AnInterruptBeforeOrDuringARequestEndsItWhateverTheServerDoes) {
  // The server never answers in time; a request that the interrupt missed would wait for the
  // whole 900 s time-out of a file download (here, for the server's 30 s).
  server_->setResponse("/stalled", Answer(200, "{}", Fault::kDelayHeaders, 30s));
  server_->setResponse("/doc", Answer(200, "{}"));
  // Generous against a loaded machine, far below the time-out.
  constexpr auto kPrompt = 5s;
  auto expectEndedPromptly = [&](CURLHelper& helper, const std::string& point) {
    SCOPED_TRACE(point);
    helper.setTimeout(900);
    const auto start = Clock::now();
    EXPECT_FALSE(helper.requestGET(server_->url("/stalled")));
    ASSERT_LT(Clock::now() - start, kPrompt);
    EXPECT_TRUE(helper.lastResult() == CURLE_ABORTED_BY_CALLBACK ||
                helper.lastResult() == CURLE_WRITE_ERROR)
        << helper.lastResult();
  };

  {
    // Raised after the owner's last look at its abort flag, before the request starts.
    CURLHelper helper;
    helper.interrupt();
    expectEndedPromptly(helper, "before the request");
  }
  {
    // Raised between two requests: the first has ended, the next must not run.
    CURLHelper helper;
    ASSERT_TRUE(helper.requestGET(server_->url("/doc")));
    helper.interrupt();
    expectEndedPromptly(helper, "between two requests");
  }
  if (HasFatalFailure())
    return;

  // The reports a request makes up to the one that sends it, counted on a request that is
  // answered, then the interrupt at each of them.
  InterruptAtStep counting(-1);
  ASSERT_TRUE(counting.requestGET(server_->url("/doc")));
  const int sentAt = counting.sentAt();
  ASSERT_GT(sentAt, 3);
  int reached = 0;
  for (int step = 0; step <= sentAt; ++step) {
    InterruptAtStep helper(step);
    // A run may make a report fewer than the counted one (libcurl's wording of the TLS records
    // can vary); a step it never reaches is ended from outside and not counted as checked.
    std::atomic<bool> finished{false};
    std::thread backstop([&] {
      const auto deadline = Clock::now() + 2s;
      while (!finished.load() && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
      if (!finished.load() && !helper.raised())
        helper.interrupt();
    });
    expectEndedPromptly(helper,
                        "at report " + std::to_string(step) + " of " + std::to_string(sentAt + 1));
    finished = true;
    backstop.join();
    if (HasFatalFailure())
      return;
    if (helper.raised())
      ++reached;
  }
  EXPECT_GE(reached, sentAt);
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
  // The cap ends it, not the time-out, however slowly the bytes come.
  helper.setTimeout(150);
  EXPECT_FALSE(helper.requestGET(server_->url("/endless")));
  EXPECT_EQ(helper.lastResult(), CURLE_WRITE_ERROR);
  EXPECT_LE(helper.responseSize(), kMaxDocumentSize);
  EXPECT_GT(helper.responseSize(), kMaxDocumentSize - (1u << 20));
  EXPECT_EQ(log_.messagesOf("CURLHelper::WriteCallback"),
            std::vector<std::string>{"response body passes the limit of 67108864 bytes"});
}

}  // namespace
