// Serves one generated file of the given size as /files/big.bin over HTTPS on 127.0.0.1 with a
// certificate authority made on the spot, until SIGINT or SIGTERM.
//   bench_file_server SIZE CA_FILE PORT_FILE
// Writes the authority's PEM to CA_FILE, then the port to PORT_FILE.
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "tests/support/test_certificates.h"
#include "tests/support/test_https_server.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: bench_file_server SIZE CA_FILE PORT_FILE\n";
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server's thread exists

  const TestPki pki = MakeTestPki("bench");
  TestHttpsServer server(pki.serverCertificatePem, pki.serverKeyPem);
  TestResponse file;
  file.generatedSize = std::strtoull(argv[1], nullptr, 10);
  server.setResponse("/files/big.bin", file);
  std::ofstream(argv[2]) << pki.caPem;
  {
    std::ofstream port_file(std::string(argv[3]) + ".tmp");
    port_file << server.port() << "\n";
  }
  std::rename((std::string(argv[3]) + ".tmp").c_str(), argv[3]);

  int received = 0;
  sigwait(&signals, &received);
  return 0;
}
