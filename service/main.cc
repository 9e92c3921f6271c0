// corvanta-update-service: the HTTPS update service that the launcher asks for its update servers,
// its file list and its files. Runs until SIGINT or SIGTERM. `corvanta-update-service publish ...`
// publishes a release into the store that it serves from; `keygen` makes a key pair for signing
// releases and `resign` signs a branch's release again.

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "service/publish_command.h"
#include "service/service_config.h"
#include "service/signing_commands.h"
#include "service/update_service.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments[0] == "publish")
    return RunPublishCommand(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  if (!arguments.empty() && arguments[0] == "keygen")
    return RunKeygenCommand(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  if (!arguments.empty() && arguments[0] == "resign")
    return RunResignCommand(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  ServiceConfig config;
  std::string error;
  if (!ParseServiceArguments(arguments, &config, &error)) {
    std::fprintf(stderr, "corvanta-update-service: %s\n\n%s", error.c_str(),
                 ServiceUsage().c_str());
    return 2;
  }
  if (config.help) {
    std::fputs(ServiceUsage().c_str(), stdout);
    return 0;
  }
  // A client that goes away mid-answer must not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  UpdateService service(config);
  if (!service.start(&error)) {
    std::fprintf(stderr, "corvanta-update-service: %s\n", error.c_str());
    return 1;
  }
  std::printf("corvanta-update-service: serving %s at %s\n", config.releases.c_str(),
              service.urls().public_url.c_str());
  std::fflush(stdout);

  boost::asio::io_context signals_io;
  boost::asio::signal_set signals(signals_io, SIGINT, SIGTERM);
  signals.async_wait([&service](const boost::system::error_code&, int) { service.stop(); });
  service.runThreads();
  signals_io.run();
  service.join();
  std::printf("corvanta-update-service: stopped\n");
  return 0;
}
