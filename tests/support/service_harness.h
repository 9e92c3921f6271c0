#ifndef TESTS_SUPPORT_SERVICE_HARNESS_H_
#define TESTS_SUPPORT_SERVICE_HARNESS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/service_config.h"
#include "tests/support/temp_folder.h"

#if defined(_WIN32)
#include "tests/support/host_service_win.h"
// The service is not built for Windows: the Windows tests run its Linux build on the host.
using TestUpdateService = HostService;
#else
#include "service/update_service.h"
using TestUpdateService = UpdateService;
#endif

// A certificate authority and a server certificate for 127.0.0.1, made once per test process by
// scripts/make-test-ca in a temporary folder (on the host under Wine).
struct TestCertificates {
  std::string ca;
  std::string cert;
  std::string key;
};
const TestCertificates& SharedTestCertificates();

// An answer as a client saw it.
struct HttpAnswer {
  long status = 0;  // 0: no HTTP answer at all
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case

  std::string header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

// What a CurlGet may add to its request.
struct CurlGetOptions {
  bool head = false;
  std::vector<std::string> fields;  // request header lines, "Name: value"
  std::string unix_socket;          // connect through this socket (a local server), not TCP
};

// A GET (or HEAD) through libcurl that trusts only the test CA, with the URL sent as it stands.
HttpAnswer CurlGet(const std::string& url, const CurlGetOptions& options);
HttpAnswer CurlGet(const std::string& url, bool head = false);

// What came back on a TLS connection (verified against the test CA) after `request` was written
// raw; reading stops when the server closes or `limit` passes.
struct RawExchange {
  bool handshake_done = false;
  bool closed_by_server = false;
  std::string received;
  std::chrono::milliseconds elapsed{0};
};
RawExchange RawTlsExchange(uint16_t port,
                           const std::string& request,
                           std::chrono::milliseconds limit);

// The status code of the first answer in raw HTTP text, 0 when there is none.
int RawStatus(const std::string& received);

// The MD5 of a file as md5sum prints it: computed outside the service's code.
std::string Md5sumOf(const std::string& path);
// The same for a short text without quotes.
std::string Md5sumOfText(const std::string& text);

// A releases folder and an update service over it, on 127.0.0.1 with a port of its own.
class ServiceTest : public testing::Test {
 protected:
  ServiceTest();

  const std::string& releasesRoot() const { return releases_root_; }
  // Writes a file below the releases folder.
  std::string writeRelease(const std::string& relative, const std::string& content);

  // Starts the service; `adjust` may change the configuration first.
  void startService(const std::function<void(ServiceConfig*)>& adjust = nullptr);
  // A service of its own over the same releases folder, started as startService starts one; null
  // (the test failed) when it cannot start.
  std::unique_ptr<TestUpdateService> makeService(
      const std::function<void(ServiceConfig*)>& adjust) const;
  TestUpdateService& service() { return *service_; }
  std::string url(const std::string& path_and_query) const;

  TempFolder temp_;
  std::string releases_root_;
  std::unique_ptr<TestUpdateService> service_;
};

#endif  // TESTS_SUPPORT_SERVICE_HARNESS_H_
