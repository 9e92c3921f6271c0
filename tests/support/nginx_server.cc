#include "tests/support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include <boost/filesystem/operations.hpp>

extern char** environ;

namespace fs = boost::filesystem;

namespace {

// A port of 127.0.0.1 that was free a moment ago.
uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0)
    ::close(fd);
  return port;
}

bool Accepts(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected =
      fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0)
    ::close(fd);
  return connected;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::unique_ptr<NginxServer> NginxServer::OnUnixSocket(const std::string& folder,
                                                       const std::string& releases,
                                                       std::string* error) {
  std::unique_ptr<NginxServer> server(new NginxServer);
  server->socket_ = folder + "/nginx.sock";
  if (!server->start(folder, releases, "unix:" + server->socket_, "", error))
    return nullptr;
  return server;
}

std::unique_ptr<NginxServer> NginxServer::OnTlsPort(const std::string& folder,
                                                    const std::string& releases,
                                                    const std::string& cert,
                                                    const std::string& key,
                                                    std::string* error) {
  const std::string tls =
      "    ssl_certificate " + cert + ";\n    ssl_certificate_key " + key + ";\n";
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::unique_ptr<NginxServer> server(new NginxServer);
    server->port_ = FreePort();
    if (server->port_ != 0 &&
        server->start(folder, releases, "127.0.0.1:" + std::to_string(server->port_) + " ssl", tls,
                      error))
      return server;
  }
  return nullptr;
}

bool NginxServer::start(const std::string& folder,
                        const std::string& releases,
                        const std::string& listen,
                        const std::string& tls,
                        std::string* error) {
  fs::create_directories(fs::path(folder) / "tmp");
  const std::string& f = folder;
  std::ofstream(f + "/nginx.conf")
      << "daemon off;\n"
         "master_process off;\n"
         "pid "
      << f << "/nginx.pid;\n"
      << "error_log " << f << "/error.log warn;\n"
      << "events { worker_connections 64; }\n"
         "http {\n"
         "  access_log off;\n"
      << "  client_body_temp_path " << f << "/tmp/body;\n"
      << "  proxy_temp_path " << f << "/tmp/proxy;\n"
      << "  fastcgi_temp_path " << f << "/tmp/fastcgi;\n"
      << "  uwsgi_temp_path " << f << "/tmp/uwsgi;\n"
      << "  scgi_temp_path " << f << "/tmp/scgi;\n"
      << "  server {\n"
      << "    listen " << listen << ";\n"
      << tls
      // The block the README gives for the store.
      << "    location ~ \"^/files/\\.store/objects/([0-9a-f]{2})/([0-9a-f]{64})$\" {\n"
      << "      alias " << releases << "/.store/objects/$1/$2;\n"
      << "      default_type application/octet-stream;\n"
         "      etag off;\n"
         "      add_header ETag \"\\\"$2\\\"\";\n"
         "      add_header Cache-Control \"public, max-age=31536000, immutable\";\n"
         "    }\n"
         "    location / { return 404; }\n"
         "  }\n"
         "}\n";
  std::vector<std::string> all = {kProgram,        "-p", f, "-c", f + "/nginx.conf", "-e",
                                  f + "/error.log"};
  std::vector<char*> argv;
  for (std::string& argument : all)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Forked rather than spawned, so that nginx is told to end (SIGTERM) when the test process ends
  // without its destructors (a crash, a kill): it would listen on for good. Between fork and exec
  // only async-signal-safe calls.
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
      ::_exit(127);
    ::execve(kProgram, argv.data(), environ);
    ::_exit(127);
  }
  if (pid_ < 0) {
    pid_ = -1;
    *error = std::string("cannot start ") + kProgram;
    return false;
  }
  for (int i = 0; i < 3000; ++i) {
    if (listening())
      return true;
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      *error = FileText(fs::path(f) / "error.log");
      return false;
    }
    ::usleep(10000);
  }
  *error = "nginx did not listen within 30 s";
  return false;
}

bool NginxServer::listening() const {
  if (!socket_.empty())
    return fs::exists(socket_);
  return Accepts(port_);
}

NginxServer::~NginxServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}
