// The store served by nginx instead of the service: Debian's nginx with the configuration the
// README gives operators, on a Unix socket of the test's own, answers every store object with the
// same bytes, tag, caching and ranges as the service does.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <boost/filesystem/operations.hpp>

#include "release/content_digests.h"
#include "release/store_layout.h"
#include "tests/service/publish_fixture.h"
#include "tests/support/nginx_server.h"

namespace fs = boost::filesystem;

namespace {

class PublishNginxTest : public PublishTest {};

TEST_F(PublishNginxTest, NginxServesTheStoreObjectsExactlyAsTheServiceDoes) {
  if (!fs::exists(NginxServer::kProgram))
    GTEST_SKIP() << "no " << NginxServer::kProgram
                 << " (scripts/install-deps installs nginx-light)";
  ASSERT_EQ(publish(writeSample(1), "player-win", "release"), 0);
  ASSERT_EQ(publish(writeSample(2), "player-win", "release"), 0);
  startService();
  std::string error;
  const std::unique_ptr<NginxServer> nginx =
      NginxServer::OnUnixSocket((temp_.path() / "nginx").string(), releasesRoot(), &error);
  ASSERT_TRUE(nginx) << error;
  const auto fromNginx = [&](const std::string& path, const std::vector<std::string>& fields) {
    return FetchWith("http://localhost" + path, fields, nginx->socket());
  };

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
      const HttpAnswer from_nginx = fromNginx(path, fields);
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
    EXPECT_EQ(Sha256Hex(fromNginx(path, {}).body), sha256);
  }
  const std::string missing =
      "/files/" + std::string(kStoreFolderName) + "/" + StoreObjectPath(std::string(64, 'e'));
  EXPECT_EQ(fromNginx(missing, {}).status, 404);
  EXPECT_EQ(FetchWith(url(missing), {}).status, 404);
}

}  // namespace
