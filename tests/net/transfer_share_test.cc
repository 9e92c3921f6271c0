#include "net/transfer_share.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/curl_helper.h"
#include "tests/support/https_test_fixture.h"

namespace {

using Fault = TestResponse::Fault;

struct ShareCase {
  const char* name;
  bool shared;
  Fault fault;
  // Connections the server sees for kRequests requests, each made by a handle of its own, and the
  // least number of them that resume an earlier TLS session.
  int connections;
  int resumedAtLeast;
};

constexpr int kRequests = 5;

// A handle that does not verify its peer.
class UnverifiedHelper : public CURLHelper {
 public:
  explicit UnverifiedHelper(std::shared_ptr<TransferShare> share) : CURLHelper(std::move(share)) {
    curl_easy_setopt(handle(), CURLOPT_SSL_VERIFYPEER, 0L);
  }
};

class TransferShareTest : public HttpsTest, public ::testing::WithParamInterface<ShareCase> {};

// Handles made one after the other on one thread, as the tasks of one worker are: with a share they
// send every request over the connection the first one opened; when the server closes it after
// each answer, every request still succeeds over a new connection that resumes the TLS session.
TEST_P(TransferShareTest, HandlesOfOneThreadReuseItsConnection) {
  const ShareCase& c = GetParam();
  TestResponse answer;
  answer.body = "small file";
  answer.fault = c.fault;
  server_->setResponse("/file", answer);
  const auto share = c.shared ? std::make_shared<TransferShare>() : nullptr;
  if (c.shared) {
    ASSERT_NE(share->handle(), nullptr);
  }

  for (int i = 0; i < kRequests; ++i) {
    SCOPED_TRACE(i);
    CURLHelper helper(share);
    ASSERT_TRUE(helper.requestGET(server_->url("/file")));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(helper.response()), helper.responseSize()),
              "small file");
  }
  EXPECT_EQ(server_->acceptedConnections(), c.connections);
  EXPECT_GE(server_->resumedSessions(), c.resumedAtLeast);
  EXPECT_EQ(server_->requestTargets().size(), static_cast<size_t>(kRequests));
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         TransferShareTest,
                         ::testing::Values(ShareCase{"Unshared", false, Fault::kNone, kRequests, 0},
                                           ShareCase{"Shared", true, Fault::kNone, 1, 0},
                                           ShareCase{"SharedServerCloses", true,
                                                     Fault::kCloseAfterAnswer, kRequests,
                                                     kRequests - 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A handle with a share must not trust a connection opened under other rules: one that turns off
// peer verification opens its own connection instead of taking the verified one. The reverse
// matters more: the verified handle never reuses the unverified connection.
using TransferShareTrustTest = HttpsTest;

TEST_F(TransferShareTrustTest, ConnectionsAreReusedOnlyUnderTheSameTrustRules) {
  server_->setResponse("/file", TestResponse{200, "x"});
  const auto share = std::make_shared<TransferShare>();
  {
    UnverifiedHelper loose(share);
    ASSERT_TRUE(loose.requestGET(server_->url("/file")));
  }
  {
    CURLHelper strict(share);
    ASSERT_TRUE(strict.requestGET(server_->url("/file")));
  }
  EXPECT_EQ(server_->acceptedConnections(), 2);
}

// The handles of a share's helpers are kept for the next helper, as many as a worker's tasks hold
// at once up to a few; a helper made while another one lives gets a handle of its own, and a
// helper that goes on another thread gives its handle back all the same. Every reused handle
// transfers as a new one would (and, in the test above, under its own trust rules).
TEST_F(TransferShareTrustTest, HandlesGoBackToTheShareForItsLaterTransfers) {
  server_->setResponse("/file", TestResponse{200, "x"});
  const auto share = std::make_shared<TransferShare>();
  {
    CURLHelper first(share);
    ASSERT_TRUE(first.requestGET(server_->url("/file")));
  }
  EXPECT_EQ(share->spareCountForTesting(), 1u);
  {
    std::vector<std::unique_ptr<CURLHelper>> living;
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      living.push_back(std::make_unique<CURLHelper>(share));
      EXPECT_EQ(share->spareCountForTesting(), 0u);
      ASSERT_TRUE(living.back()->requestGET(server_->url("/file")));
    }
    std::unique_ptr<CURLHelper> elsewhere = std::move(living.back());
    living.pop_back();
    std::thread([&elsewhere] { elsewhere.reset(); }).join();
    EXPECT_EQ(share->spareCountForTesting(), 1u);
  }
  EXPECT_EQ(share->spareCountForTesting(), 4u);
  CURLHelper last(share);
  ASSERT_TRUE(last.requestGET(server_->url("/file")));
  EXPECT_EQ(share->spareCountForTesting(), 3u);
  // Reused or new, every handle sent over the connection the first one opened.
  EXPECT_EQ(server_->acceptedConnections(), 1);
}

}  // namespace

// A server that sends a second answer nobody asked for over a kept connection: the next request on
// that connection would take it for its own answer, and every later one the answer of the request
// before. The share sees the waiting bytes and the next request goes over a new connection.
TEST_F(TransferShareTrustTest, AConnectionHoldingAnUnaskedAnswerIsNotReused) {
  TestResponse first{200, "first file"};
  first.fault = Fault::kUnaskedAnswer;
  first.unasked = std::make_shared<UnaskedAnswer>();
  server_->setResponse("/first", first);
  server_->setResponse("/second", TestResponse{200, "second file"});
  const auto share = std::make_shared<TransferShare>();
  const auto body = [](const CURLHelper& helper) {
    return std::string(reinterpret_cast<const char*>(helper.response()), helper.responseSize());
  };
  {
    CURLHelper helper(share);
    ASSERT_TRUE(helper.requestGET(server_->url("/first")));
    EXPECT_EQ(body(helper), "first file");
  }
  first.unasked->send = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!first.unasked->delivered && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(first.unasked->delivered);

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    CURLHelper helper(share);
    ASSERT_TRUE(helper.requestGET(server_->url("/second")));
    EXPECT_EQ(body(helper), "second file");
  }
  // The connection that held the unasked answer was replaced once; the new one is kept.
  EXPECT_EQ(server_->acceptedConnections(), 2);
  EXPECT_EQ(server_->requestTargets().size(), 3u);
}
