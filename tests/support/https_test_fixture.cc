/*
 * Gives each test a new HTTPS server and a known environment, while the certificate authority and
 * its file are made once per process and shared. SetUp clears the variables that could redirect or
 * limit a request, names the authority's file, starts the server and last empties the log.
 */
#include "tests/support/https_test_fixture.h"

#include <curl/curl.h>
#include <stdlib.h>

#include "tests/support/closed_port.h"
#include "tests/support/posix_environment.h"
#include "tests/support/temp_folder.h"

namespace {

// Created on first use, so it exists by the time CaFile() writes into it.
TempFolder& Folder() {
  static TempFolder folder;
  return folder;
}

}  // namespace

void HttpsTest::SetUpTestSuite() {
  static const bool initialised = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
  ASSERT_TRUE(initialised);
  // Made ahead of the tests, so that the first one does not bear the cost.
  Pki();
  CaFile();
}

const TestPki& HttpsTest::Pki() {
  static const TestPki pki = MakeTestPki("trusted");
  return pki;
}

std::string HttpsTest::CaFile() {
  static const std::string path = Folder().write("ca.pem", Pki().caPem).string();
  return path;
}

void HttpsTest::SetUp() {
  for (const char* name :
       {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY",
        "http_proxy", "HTTP_PROXY", "CORVANTA_MAX_FILE_SIZE", "CORVANTA_SERVICE_URL"})
    unsetenv(name);
  setenv("CORVANTA_CA_FILE", CaFile().c_str(), 1);
  server_ = std::make_unique<TestHttpsServer>(Pki().serverCertificatePem, Pki().serverKeyPem);
  // Comes last, so a test sees no records from the set-up or from earlier tests.
  log_.take();
}

// messagesOf() empties the capture, so records that do not match are gone too: a second call finds
// only what was logged since the first.
std::vector<std::string> HttpsTest::MessagesStartingWith(const std::string& function,
                                                         const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& message : log_.messagesOf(function)) {
    if (message.rfind(prefix, 0) == 0)
      found.push_back(message);
  }
  return found;
}

std::string RefusingUrl(const std::string& target) {
  return "https://127.0.0.1:" + std::to_string(ClosedPort()) + target;
}
