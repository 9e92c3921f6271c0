#ifndef SERVICE_SERVICE_CONFIG_H_
#define SERVICE_SERVICE_CONFIG_H_

#include <cstdint>
#include <string>
#include <vector>

// How the update service is run, from its command line.
struct ServiceConfig {
  std::string listen_host = "127.0.0.1";
  uint16_t listen_port = 8443;
  std::string releases;
  std::string cert;
  std::string key;
  // Empty: derived from the listening address once it is bound.
  std::string public_url;
  // Empty: the public URL alone.
  std::vector<std::string> mirrors;
  // Empty: the public URL followed by "/files".
  std::string files_url;
  // Longest wait for a handshake, for a whole request, and for any progress while answering.
  int timeout_seconds = 30;
  // 0: one per processor.
  int threads = 0;
  bool help = false;
};

// The text that --help prints.
std::string ServiceUsage();

// Reads the arguments that follow the program name. Options take "--name VALUE" or
// "--name=VALUE"; --mirror may be given more than once. False, with the reason in `error`, for an
// unknown option, a missing or malformed value, or a missing --releases, --cert or --key (unless
// --help was asked for).
bool ParseServiceArguments(const std::vector<std::string>& arguments,
                           ServiceConfig* config,
                           std::string* error);

#endif  // SERVICE_SERVICE_CONFIG_H_
