#ifndef TESTS_SUPPORT_TEST_CERTIFICATES_H_
#define TESTS_SUPPORT_TEST_CERTIFICATES_H_

#include <string>

// A certificate authority made on the spot, and a server certificate it signed for "127.0.0.1"
// and "localhost". Keys are fresh P-256 keys that live only in this process. Any thread.
struct TestPki {
  std::string caPem;
  std::string serverCertificatePem;
  std::string serverKeyPem;
};

// `name` goes into the subjects, so that two authorities can be told apart.
TestPki MakeTestPki(const std::string& name);

#endif  // TESTS_SUPPORT_TEST_CERTIFICATES_H_
