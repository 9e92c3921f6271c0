// The service's command line.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service/service_config.h"

namespace {

// Feeds argument vectors to ParseServiceArguments and checks either the ServiceConfig it fills or
// the exact error text it gives. The three options held here parse on their own, and With puts a
// case's further options after them, so a refusal can be traced to what was added. Every parse
// starts from a fresh ServiceConfig and error string, so no case sees values left by another.
const std::vector<std::string> kRequired = {"--releases", "/srv/r", "--cert",
                                            "c.pem",      "--key",  "k.pem"};

// Additions go after the required options in a copy. With({"--releases="}) therefore gives
// --releases twice, first as /srv/r and then empty, and the later empty value must still be
// refused.
std::vector<std::string> With(std::vector<std::string> more) {
  std::vector<std::string> arguments = kRequired;
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

TEST(ServiceConfigTest, DefaultsLeaveTheUrlsToBeDerived) {
  ServiceConfig config;
  std::string error;
  ASSERT_TRUE(ParseServiceArguments(kRequired, &config, &error)) << error;
  EXPECT_EQ(config.listen_host, "127.0.0.1");
  EXPECT_EQ(config.listen_port, 8443);
  EXPECT_EQ(config.releases, "/srv/r");
  EXPECT_EQ(config.cert, "c.pem");
  EXPECT_EQ(config.key, "k.pem");
  // Empty means not given: parsing alone fills in no URL.
  EXPECT_TRUE(config.public_url.empty());
  EXPECT_TRUE(config.mirrors.empty());
  EXPECT_TRUE(config.files_url.empty());
  EXPECT_EQ(config.timeout_seconds, 30);
}

TEST(ServiceConfigTest, ReadsEveryOptionInBothFormsAndRepeatedMirrors) {
  ServiceConfig config;
  std::string error;
  ASSERT_TRUE(ParseServiceArguments(
      With({"--listen=[::1]:9443", "--public-url", "https://updates.example/",
            "--mirror=https://m1.example", "--mirror", "https://m2.example:8443/base/",
            "--files-url", "https://cdn.example/files", "--timeout=5", "--threads", "3"}),
      &config, &error))
      << error;
  // The brackets keep the colons of an IPv6 address apart from the port, and are not part of the
  // stored host.
  EXPECT_EQ(config.listen_host, "::1");
  EXPECT_EQ(config.listen_port, 9443);
  // The trailing slash is dropped, so a path that begins with a slash can be appended without
  // doubling it.
  EXPECT_EQ(config.public_url, "https://updates.example");
  EXPECT_EQ(config.mirrors,
            (std::vector<std::string>{"https://m1.example", "https://m2.example:8443/base"}));
  EXPECT_EQ(config.files_url, "https://cdn.example/files");
  EXPECT_EQ(config.timeout_seconds, 5);
  EXPECT_EQ(config.threads, 3);
}

TEST(ServiceConfigTest, HelpNeedsNothingElse) {
  ServiceConfig config;
  std::string error;
  ASSERT_TRUE(ParseServiceArguments({"--help"}, &config, &error));
  EXPECT_TRUE(config.help);
}

TEST(ServiceConfigTest, RefusesBadArguments) {
  // Port 70000 is above the highest port, 65535, and ":8443" lacks a host. "5s" must not be read
  // as 5. For "--releases=" the value is empty, so the message ends right after the colon and
  // space.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--cert", "c", "--key", "k"}, "--releases is required"},
      {{"--releases", "r", "--cert", "c"}, "--key is required"},
      {With({"--verbose", "1"}), "unknown option --verbose"},
      {With({"--mirror"}), "--mirror needs a value"},
      {With({"stray"}), "unexpected argument: stray"},
      {With({"--listen", "127.0.0.1"}), "bad value for --listen: 127.0.0.1"},
      {With({"--listen", "127.0.0.1:70000"}), "bad value for --listen: 127.0.0.1:70000"},
      {With({"--listen", ":8443"}), "bad value for --listen: :8443"},
      {With({"--mirror", "http://plain.example"}), "bad value for --mirror: http://plain.example"},
      {With({"--public-url", "https://"}), "bad value for --public-url: https://"},
      {With({"--files-url", "ftp://x"}), "bad value for --files-url: ftp://x"},
      {With({"--timeout", "0"}), "bad value for --timeout: 0"},
      {With({"--timeout", "5s"}), "bad value for --timeout: 5s"},
      {With({"--releases="}), "bad value for --releases: "},
  };
  for (const auto& [arguments, expected] : cases) {
    ServiceConfig config;
    std::string error;
    EXPECT_FALSE(ParseServiceArguments(arguments, &config, &error)) << expected;
    EXPECT_EQ(error, expected);
  }
}

}  // namespace
