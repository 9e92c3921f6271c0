// The store served by nginx instead of the service: Debian's nginx with the configuration the
// README gives operators, on a Unix socket of the test's own, answers every store object with the
// same bytes, tag, caching and ranges as the service does.

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <boost/filesystem/operations.hpp>

#include "release/store_layout.h"
#include "release/content_digests.h"
#include "tests/service/publish_fixture.h"

extern char** environ;

namespace fs = boost::filesystem;

namespace {

constexpr char kNginx[] = "/usr/sbin/nginx";

// nginx in the foreground, as one process, serving <releases>/.store/objects below /files.
class NginxServer {
 public:
  NginxServer(const fs::path& folder, const std::string& releases)
      : socket_((folder / "nginx.sock").string()) {
    fs::create_directories(folder / "tmp");
    const std::string f = folder.string();
    const std::string config =
        "daemon off;\n"
        "master_process off;\n"
        "pid " +
        f +
        "/nginx.pid;\n"
        "error_log " +
        f +
        "/error.log warn;\n"
        "events { worker_connections 64; }\n"
        "http {\n"
        "  access_log off;\n"
        "  client_body_temp_path " +
        f +
        "/tmp/body;\n"
        "  proxy_temp_path " +
        f +
        "/tmp/proxy;\n"
        "  fastcgi_temp_path " +
        f +
        "/tmp/fastcgi;\n"
        "  uwsgi_temp_path " +
        f +
        "/tmp/uwsgi;\n"
        "  scgi_temp_path " +
        f +
        "/tmp/scgi;\n"
        "  server {\n"
        "    listen unix:" +
        socket_ +
        ";\n"
        // The block the README gives for the store.
        "    location ~ \"^/files/\\.store/objects/([0-9a-f]{2})/([0-9a-f]{64})$\" {\n"
        "      alias " +
        releases +
        "/.store/objects/$1/$2;\n"
        "      default_type application/octet-stream;\n"
        "      etag off;\n"
        "      add_header ETag \"\\\"$2\\\"\";\n"
        "      add_header Cache-Control \"public, max-age=31536000, immutable\";\n"
        "    }\n"
        "    location / { return 404; }\n"
        "  }\n"
        "}\n";
    const std::string config_path = f + "/nginx.conf";
    std::FILE* out = std::fopen(config_path.c_str(), "w");
    std::fputs(config.c_str(), out);
    std::fclose(out);
    std::vector<std::string> all = {kNginx, "-p", f, "-c", config_path, "-e", f + "/error.log"};
    std::vector<char*> argv;
    for (std::string& argument : all)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kNginx, nullptr, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
  }
  ~NginxServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Waits, at most 30 s, for nginx to listen; false when it ended instead.
  bool listening() {
    for (int i = 0; i < 3000 && pid_ > 0; ++i) {
      if (fs::exists(socket_))
        return true;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      ::usleep(10000);
    }
    return false;
  }

  HttpAnswer get(const std::string& path, const std::vector<std::string>& fields) const {
    return FetchWith("http://localhost" + path, fields, socket_);
  }

 private:
  std::string socket_;
  pid_t pid_ = -1;
};

class PublishNginxTest : public PublishTest {};

TEST_F(PublishNginxTest, NginxServesTheStoreObjectsExactlyAsTheServiceDoes) {
  if (!fs::exists(kNginx))
    GTEST_SKIP() << "no " << kNginx << " (scripts/install-deps installs nginx-light)";
  ASSERT_EQ(publish(writeSample(1), "player-win", "release"), 0);
  ASSERT_EQ(publish(writeSample(2), "player-win", "release"), 0);
  startService();
  NginxServer nginx(temp_.path() / "nginx", releasesRoot());
  ASSERT_TRUE(nginx.listening()) << ReadFileText(temp_.path() / "nginx" / "error.log");

  // Every object the list names, and the release's metadata.
  std::vector<std::string> objects = {history("player-win", "release").releases[0].metadata};
  const rapidjson::Document list = checkUpdate("player-win", "1", "release");
  for (const rapidjson::Value& file : list["response"]["files"].GetArray()) {
    if (file["should_be_removed"].GetBool())
      continue;
    objects.push_back(file["sha256"].GetString());
    if (file.HasMember("compressed"))
      objects.push_back(file["compressed"]["sha256"].GetString());
    if (file.HasMember("patches")) {
      for (const rapidjson::Value& patch : file["patches"].GetArray())
        objects.push_back(patch["sha256"].GetString());
    }
  }
  ASSERT_GE(objects.size(), 10u);

  for (const std::string& sha256 : objects) {
    const std::string path =
        "/files/" + std::string(kStoreFolderName) + "/" + StoreObjectPath(sha256);
    const std::string etag = "\"" + sha256 + "\"";
    const std::vector<std::vector<std::string>> requests = {
        {},
        {"Range: bytes=3-"},
        {"Range: bytes=0-0"},
        {"Range: bytes=1-4", "If-Range: " + etag},
        {"Range: bytes=1-4", "If-Range: \"" + std::string(64, '0') + "\""},
    };
    for (const std::vector<std::string>& fields : requests) {
      SCOPED_TRACE(path + (fields.empty() ? "" : " " + fields.back()));
      const HttpAnswer from_service = FetchWith(url(path), fields);
      const HttpAnswer from_nginx = nginx.get(path, fields);
      if (from_service.status == 416) {
        // The empty file: no range of it can be satisfied. The service says so; nginx ignores
        // the Range and sends the whole, empty, body, which a server may always do. A client
        // ends up with the same nothing either way.
        EXPECT_TRUE(from_nginx.status == 416 ||
                    (from_nginx.status == 200 && from_nginx.body.empty()))
            << from_nginx.status;
        continue;
      }
      EXPECT_EQ(from_nginx.status, from_service.status);
      EXPECT_EQ(from_nginx.body, from_service.body);
      EXPECT_EQ(from_nginx.header("etag"), etag);
      EXPECT_EQ(from_service.header("etag"), etag);
      EXPECT_EQ(from_nginx.header("cache-control"), from_service.header("cache-control"));
      EXPECT_EQ(from_nginx.header("content-range"), from_service.header("content-range"));
      EXPECT_EQ(from_nginx.header("content-length"), from_service.header("content-length"));
      EXPECT_EQ(from_nginx.header("content-type"), from_service.header("content-type"));
    }
    EXPECT_EQ(Sha256Hex(nginx.get(path, {}).body), sha256);
  }
  const std::string missing =
      "/files/" + std::string(kStoreFolderName) + "/" + StoreObjectPath(std::string(64, 'e'));
  EXPECT_EQ(nginx.get(missing, {}).status, 404);
  EXPECT_EQ(FetchWith(url(missing), {}).status, 404);
}

}  // namespace
