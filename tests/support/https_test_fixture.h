#ifndef TESTS_SUPPORT_HTTPS_TEST_FIXTURE_H_
#define TESTS_SUPPORT_HTTPS_TEST_FIXTURE_H_

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/test_certificates.h"
#include "tests/support/test_https_server.h"

// A test HTTPS server on 127.0.0.1 whose certificate authority, made for this process, is the one
// named by CORVANTA_CA_FILE; no proxy variables are set. libcurl is initialised once.
class HttpsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;

  // The authority the server's certificate comes from, and the file CORVANTA_CA_FILE names.
  static const TestPki& Pki();
  static std::string CaFile();

  // Log messages of `function` that start with `prefix`.
  std::vector<std::string> MessagesStartingWith(const std::string& function,
                                                const std::string& prefix);

  std::unique_ptr<TestHttpsServer> server_;
  LogCapture log_;
};

// A URL on 127.0.0.1 where nothing listens (its port is held for the rest of the process).
std::string RefusingUrl(const std::string& target);

#endif  // TESTS_SUPPORT_HTTPS_TEST_FIXTURE_H_
