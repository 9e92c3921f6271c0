/*
 * Turns the service's command-line arguments into a ServiceConfig and holds the help text that
 * describes them. ParseServiceArguments hands ParseCommandOptions a callback that checks one named
 * value and stores it, using the two helpers for listen addresses and base URLs. The options that
 * must be present are checked last, once the whole command line has been read.
 */
#include "service/service_config.h"

#include "service/command_options.h"

namespace {

// "host:port" or "[v6-address]:port".
bool ParseListen(const std::string& text, ServiceConfig* config) {
  // The last colon splits host from port, so the colons inside a bracketed v6 address stay in the
  // host: "[::1]:8443" gives "[::1]" and "8443". A colon at position 0 would leave the host empty,
  // and `host.front()` below needs at least one character.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    return false;
  std::string host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']')
      return false;
    host = host.substr(1, host.size() - 2);
  }
  int port = 0;
  if (!ParseIntOption(text.substr(colon + 1), 0, 65535, &port))
    return false;
  // Written only after host and port have both passed, so a refused value leaves the earlier
  // address whole. The range 0 to 65535 above keeps the cast from cutting the port.
  config->listen_host = host;
  config->listen_port = static_cast<uint16_t>(port);
  return true;
}

// Base URLs are used as given, less a trailing "/"; the launcher speaks only HTTPS.
bool ParseBaseUrl(const std::string& text, std::string* url) {
  std::string value = text;
  while (!value.empty() && value.back() == '/')
    value.pop_back();
  if (value.rfind("https://", 0) != 0 || value.size() <= 8)
    return false;
  *url = value;
  return true;
}

}  // namespace

// The defaults named in this text are not set here, so a change to one has to be made in both
// places.
std::string ServiceUsage() {
  return "usage: corvanta-update-service --releases DIR --cert PEM --key PEM [options]\n"
         "       corvanta-update-service publish --releases DIR ... (publish --help tells more)\n"
         "\n"
         "Serves the releases below DIR, each a folder DIR/<product>/<branch>/ holding the files\n"
         "as they must be in the install folder and an optional release.json, over HTTPS:\n"
         "  GET /api/v1/update_servers_list.json\n"
         "  GET /updater/check_update.json?product=&version=&branch=\n"
         "  GET /files/<product>/<branch>/<path>\n"
         "and, for the branches published into DIR/.store, the store's objects:\n"
         "  GET /files/.store/objects/<aa>/<sha256>\n"
         "\n"
         "options:\n"
         "  --listen HOST:PORT   address to listen on (default 127.0.0.1:8443; port 0 picks one)\n"
         "  --releases DIR       folder of the releases\n"
         "  --cert PEM           server certificate chain\n"
         "  --key PEM            private key of the certificate\n"
         "  --public-url URL     base URL clients reach the service by (default from --listen)\n"
         "  --mirror URL         an update server to list; repeatable (default the public URL)\n"
         "  --files-url URL      base of the file URLs in the lists (default public URL + /files)\n"
         "  --timeout SECONDS    limit for a handshake, a request, and a stall while answering\n"
         "                       (default 30)\n"
         "  --threads N          I/O threads (default: one per processor)\n"
         "  --help               this text\n";
}

bool ParseServiceArguments(const std::vector<std::string>& arguments,
                           ServiceConfig* config,
                           std::string* error) {
  // Called with one option's name and value. A repeated option overwrites the earlier value,
  // except "mirror", which adds to the list.
  const auto take = [config](const std::string& name, const std::string& value) {
    bool valid = true;
    if (name == "listen") {
      valid = ParseListen(value, config);
    } else if (name == "releases") {
      config->releases = value;
      valid = !value.empty();
    } else if (name == "cert") {
      config->cert = value;
      valid = !value.empty();
    } else if (name == "key") {
      config->key = value;
      valid = !value.empty();
    } else if (name == "public-url") {
      valid = ParseBaseUrl(value, &config->public_url);
    } else if (name == "mirror") {
      std::string url;
      valid = ParseBaseUrl(value, &url);
      config->mirrors.push_back(url);
    } else if (name == "files-url") {
      valid = ParseBaseUrl(value, &config->files_url);
    } else if (name == "timeout") {
      valid = ParseIntOption(value, 1, 3600, &config->timeout_seconds);
    } else if (name == "threads") {
      valid = ParseIntOption(value, 0, 256, &config->threads);
    } else {
      return OptionUse::kUnknown;
    }
    return valid ? OptionUse::kTaken : OptionUse::kBadValue;
  };
  if (!ParseCommandOptions(arguments, &config->help, take, error))
    return false;
  // A request for help succeeds without the required options, so --help works on its own.
  return config->help ||
         CheckRequiredOptions(
             {{"releases", &config->releases}, {"cert", &config->cert}, {"key", &config->key}},
             error);
}
