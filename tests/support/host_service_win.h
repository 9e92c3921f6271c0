#ifndef TESTS_SUPPORT_HOST_SERVICE_WIN_H_
#define TESTS_SUPPORT_HOST_SERVICE_WIN_H_

#include <cstdint>
#include <string>

#include "service/service_config.h"
#include "tests/support/temp_folder.h"

// The reference update service for the Windows tests: its Linux build (CORVANTA_HOST_SERVICE)
// run natively on the host with `config`, whose paths are Windows paths under Wine. The same
// calls as the service the Linux tests run in their process. The test's thread.
class HostService {
 public:
  explicit HostService(ServiceConfig config);
  // Stops the service.
  ~HostService();

  HostService(const HostService&) = delete;
  HostService& operator=(const HostService&) = delete;

  // Starts it and waits until it listens (at most 60 s); false with `*error` when it does not.
  bool start(std::string* error);
  // The service serves on its own threads once started: nothing to do.
  void runThreads() {}
  // The port of the URL the service names when it starts: the listening one unless the
  // configuration gives a public URL.
  uint16_t port() const { return port_; }

 private:
  const ServiceConfig config_;
  TempFolder folder_;
  uint16_t port_ = 0;
  bool started_ = false;
};

#endif  // TESTS_SUPPORT_HOST_SERVICE_WIN_H_
