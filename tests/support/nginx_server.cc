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

// A socket listening on a port of 127.0.0.1 that the kernel chose, and that port; -1 when none
// can be made. Not closed on exec: nginx inherits it.
int ListeningSocket(uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 128) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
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
  if (!server->start(folder, releases, "unix:" + server->socket_, "", -1, error))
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
  std::unique_ptr<NginxServer> server(new NginxServer);
  const int fd = ListeningSocket(&server->port_);
  if (fd < 0) {
    *error = "no listening socket on 127.0.0.1";
    return nullptr;
  }
  const bool started = server->start(
      folder, releases, "127.0.0.1:" + std::to_string(server->port_) + " ssl", tls, fd, error);
  // nginx holds its own copy.
  ::close(fd);
  if (started)
    return server;
  return nullptr;
}

bool NginxServer::start(const std::string& folder,
                        const std::string& releases,
                        const std::string& listen,
                        const std::string& tls,
                        int inherited,
                        std::string* error) {
  fs::create_directories(fs::path(folder) / "tmp");
  const std::string& f = folder;
  pidFile_ = f + "/nginx.pid";
  std::ofstream(f + "/nginx.conf")
      << "daemon off;\n"
      // One process takes no connections on an inherited socket: a master hands it to a worker,
      // which runs as the test's own user (as root, nginx would otherwise take "nobody").
      << (inherited < 0 ? "master_process off;\n"
                        : std::string("master_process on;\nworker_processes 1;\n") +
                              (::geteuid() == 0 ? "user root;\n" : ""))
      << "pid "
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
  // nginx takes the sockets its NGINX variable names for the listen addresses they are bound to.
  std::vector<std::string> variables;
  for (char** each = environ; *each; ++each) {
    if (std::string(*each).rfind("NGINX=", 0) != 0)
      variables.emplace_back(*each);
  }
  if (inherited >= 0)
    variables.push_back("NGINX=" + std::to_string(inherited) + ";");
  std::vector<char*> envp;
  for (std::string& variable : variables)
    envp.push_back(variable.data());
  envp.push_back(nullptr);
  // Forked rather than spawned, so that nginx is told to end (SIGTERM) when the test process ends
  // without its destructors (a crash, a kill): it would listen on for good. Between fork and exec
  // only async-signal-safe calls.
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
      ::_exit(127);
    ::execve(kProgram, argv.data(), envp.data());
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
  // The inherited socket accepts from its start: nginx has taken it once it has written its pid.
  return fs::exists(pidFile_) && Accepts(port_);
}

NginxServer::~NginxServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}
