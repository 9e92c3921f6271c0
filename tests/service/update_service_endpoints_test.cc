// The service's three endpoints as a client sees them over TLS: server list, file list (names,
// digests, URLs, flags, product keys) and the files themselves.

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <boost/filesystem/operations.hpp>

#include "service/release_catalog.h"
#include "tests/support/service_harness.h"

namespace {

// Asks a running service for its lists and files over HTTPS and compares the answers with the
// release tree on disk. SetUp writes a release branch and a beta branch first; each test then
// calls startService and may rewrite files under the running service to see what the next answer
// makes of them. checkUpdate sends the file list query and ParseJson turns the body into a
// document, which must outlive the references taken into it.
rapidjson::Document ParseJson(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str());
  EXPECT_FALSE(document.HasParseError()) << text;
  return document;
}

// The same key serves every branch name these tests try other than "release", "nightly" included,
// so the fixed "beta" here is enough.
std::string Md5Key(const std::string& product) {
  // What the launcher sends as the product on a branch other than "release".
  return ReleaseCatalog::ProductKey(product, "beta");
}

class UpdateServiceEndpointsTest : public ServiceTest {
 protected:
  void SetUp() override {
    writeRelease("player-win/release/lib/Corvanta.exe", "#!/bin/sh\necho \"$@\"\n");
    // 3 MiB plus 17 bytes, 3145745 in all, so the file does not end on a round block boundary.
    writeRelease("player-win/release/lib/codec.so", std::string(3 * 1024 * 1024 + 17, 'c'));
    writeRelease("player-win/release/empty.dat", "");
    writeRelease("player-win/release/docs/read me.txt", "space in the name");
    writeRelease("player-win/release/settings.ini", "volume=3\n");
    // settings.ini stands in two lists and must get both flags. lib/old_codec.so is named only
    // here and is never written to disk, so its entry can come only from this manifest.
    writeRelease("player-win/release/release.json", R"({
      "version": "2.0.1",
      "should_be_removed": ["lib/old_codec.so"],
      "may_be_modified": ["settings.ini"],
      "may_be_removed": ["settings.ini"],
      "access_modes": {"lib/Corvanta.exe": "0755"}
    })");
    writeRelease("player-win/beta/lib/Corvanta.exe", "beta player");
  }

  // The values go into the query unescaped, so a caller can pass "%2F" on purpose. Status 200 is
  // expected even for an unknown product, because that error is told in the JSON body.
  std::string checkUpdate(const std::string& product,
                          const std::string& version,
                          const std::string& branch) {
    const HttpAnswer answer = CurlGet(url("/updater/check_update.json?product=" + product +
                                          "&version=" + version + "&branch=" + branch));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("content-type"), "application/json");
    return answer.body;
  }
};

TEST_F(UpdateServiceEndpointsTest, ServerListNamesThePublicUrlByDefault) {
  startService();
  const HttpAnswer answer = CurlGet(url("/api/v1/update_servers_list.json"));
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"({"status":1,"response":{"servers":[")" + url("") + R"("]}})");
}

TEST_F(UpdateServiceEndpointsTest, ListedServerUrlAnswersOkSoThatItCanBeTimed) {
  startService();
  // Clients time a server by fetching the URL the list gives, which must answer 200.
  const HttpAnswer answer = CurlGet(url(""));
  EXPECT_EQ(answer.status, 200);
  // A short body keeps the measured time close to that of the round trip.
  EXPECT_LT(answer.body.size(), 100u);
  // Shows that the 200 above belongs to the listed URL and is not the answer to every path.
  EXPECT_EQ(CurlGet(url("/not-there")).status, 404);
}

TEST_F(UpdateServiceEndpointsTest, ServerListNamesTheMirrorsInOrderAndFileUrlsFollowFilesUrl) {
  // The mirrors are out of alphabetical order on purpose: a sorted list would put a.example first
  // and fail the comparison below.
  startService([](ServiceConfig* config) {
    config->mirrors = {"https://b.example:9443", "https://a.example"};
    config->files_url = "https://cdn.example/corvanta";
  });
  // files_url takes the place of the service's own address together with its "/files" part; the
  // product, branch and file name follow it unchanged.
  const rapidjson::Document list = ParseJson(checkUpdate(Md5Key("player-win"), "1", "beta"));
  EXPECT_STREQ(list["response"]["files"][0]["url"].GetString(),
               "https://cdn.example/corvanta/player-win/beta/lib/Corvanta.exe");
  const HttpAnswer answer = CurlGet(url("/api/v1/update_servers_list.json"));
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(
      answer.body,
      R"({"status":1,"response":{"servers":["https://b.example:9443","https://a.example"]}})");
}

TEST_F(UpdateServiceEndpointsTest, FileListHoldsEveryFileWithItsDigestUrlAndFlags) {
  startService();
  const rapidjson::Document document = ParseJson(checkUpdate("player-win", "2.0.1", "release"));
  // rapidjson asserts when a member is looked up in something other than an object, so the type is
  // settled first.
  ASSERT_TRUE(document.IsObject());
  EXPECT_EQ(document["status"].GetInt(), 1);
  const auto& response = document["response"];
  // The version sent equals the manifest's 2.0.1. The files are still listed in full, as the
  // checks below show.
  EXPECT_FALSE(response["update_required"].GetBool());

  // One expected entry of the list. An empty access_mode means the manifest names no mode for that
  // file.
  struct Expected {
    std::string filename;
    bool may_be_modified;
    bool may_be_removed;
    bool should_be_removed;
    std::string access_mode;
  };
  // Files by name, then the removals; release.json itself is not listed.
  const std::vector<Expected> expected = {
      {.filename = "docs/read me.txt",
       .may_be_modified = false,
       .may_be_removed = false,
       .should_be_removed = false,
       .access_mode = ""},
      {.filename = "empty.dat",
       .may_be_modified = false,
       .may_be_removed = false,
       .should_be_removed = false,
       .access_mode = ""},
      {.filename = "lib/Corvanta.exe",
       .may_be_modified = false,
       .may_be_removed = false,
       .should_be_removed = false,
       .access_mode = "0755"},
      {.filename = "lib/codec.so",
       .may_be_modified = false,
       .may_be_removed = false,
       .should_be_removed = false,
       .access_mode = ""},
      {.filename = "settings.ini",
       .may_be_modified = true,
       .may_be_removed = true,
       .should_be_removed = false,
       .access_mode = ""},
      {.filename = "lib/old_codec.so",
       .may_be_modified = false,
       .may_be_removed = false,
       .should_be_removed = true,
       .access_mode = ""},
  };
  const auto& files = response["files"];
  // The loop below indexes `files` by the expected count, so a different size has to end the test
  // here. Order counts as well: "lib/Corvanta.exe" precedes "lib/codec.so" because capitals sort
  // before small letters by byte value.
  ASSERT_EQ(files.Size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].filename);
    const auto& file = files[static_cast<rapidjson::SizeType>(i)];
    EXPECT_EQ(file["filename"].GetString(), expected[i].filename);
    EXPECT_EQ(file["may_be_modified"].GetBool(), expected[i].may_be_modified);
    EXPECT_EQ(file["may_be_removed"].GetBool(), expected[i].may_be_removed);
    EXPECT_EQ(file["should_be_removed"].GetBool(), expected[i].should_be_removed);
    EXPECT_EQ(file["access_mode"].GetString(), expected[i].access_mode);
    // A removal has no file behind it, so its digest and URL are present but empty and there is
    // nothing to download.
    if (expected[i].should_be_removed) {
      EXPECT_STREQ(file["md5"].GetString(), "");
      EXPECT_STREQ(file["url"].GetString(), "");
      continue;
    }
    const std::string path = releasesRoot() + "/player-win/release/" + expected[i].filename;
    EXPECT_EQ(file["md5"].GetString(), Md5sumOf(path));

    // The URL leads to the file's bytes, with their length.
    const HttpAnswer download = CurlGet(file["url"].GetString());
    EXPECT_EQ(download.status, 200);
    std::ifstream in(path, std::ios::binary);
    const std::string on_disk((std::istreambuf_iterator<char>(in)), {});
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of file content.
    EXPECT_TRUE(download.body == on_disk);
    // Holds for empty.dat too, whose length must be given as "0".
    EXPECT_EQ(download.header("content-length"), std::to_string(on_disk.size()));
  }
  // Entry 0 is "docs/read me.txt": the space is escaped as %20 while the slashes between
  // directories stay.
  EXPECT_EQ(std::string(files[0]["url"].GetString()),
            url("/files/player-win/release/docs/read%20me.txt"));
}

TEST_F(UpdateServiceEndpointsTest, UpdateIsRequiredUnlessTheVersionsMatch) {
  startService();
  // Versions are matched for equality, not ranked: "2.0.1-1" and an empty version need the update
  // just as the older 2.0.0 does.
  for (const std::string version : {"2.0.0", "2.0.1-1", ""}) {
    const rapidjson::Document document = ParseJson(checkUpdate("player-win", version, "release"));
    EXPECT_TRUE(document["response"]["update_required"].GetBool()) << version;
  }
  // The manifest is replaced while the service runs and the next answer must follow it. Without a
  // version nothing can match, so even 2.0.1, which would have matched before, now needs the
  // update.
  writeRelease("player-win/release/release.json", "{}");
  const rapidjson::Document unversioned = ParseJson(checkUpdate("player-win", "2.0.1", "release"));
  EXPECT_TRUE(unversioned["response"]["update_required"].GetBool());
}

TEST_F(UpdateServiceEndpointsTest, OtherBranchesNameTheProductByItsKey) {
  startService();
  const rapidjson::Document beta = ParseJson(checkUpdate(Md5Key("player-win"), "1", "beta"));
  ASSERT_EQ(beta["status"].GetInt(), 1);
  ASSERT_EQ(beta["response"]["files"].Size(), 1u);
  // The request carried the key, but the URL uses the product's directory name.
  EXPECT_EQ(std::string(beta["response"]["files"][0]["url"].GetString()),
            url("/files/player-win/beta/lib/Corvanta.exe"));
  // Pins how the key is made: the MD5 of the product name followed by "_corvanta", with no branch
  // in it.
  EXPECT_EQ(Md5Key("player-win"), Md5sumOfText("player-win_corvanta"));
}

TEST_F(UpdateServiceEndpointsTest, UnknownProductOrBranchIsStatusZeroWithAnErrorText) {
  startService();
  struct Case {
    std::string product;
    std::string branch;
    std::string error;
  };
  // The product is settled before the branch: "player-win" with ".." fails on the product, while
  // its key with ".." gets as far as the branch. "player-win%2Frelease" decodes to a directory
  // that does exist, yet it is no product name.
  const std::vector<Case> cases = {
      {.product = "player-mac", .branch = "release", .error = "unknown product"},
      {.product = Md5Key("player-win"), .branch = "nightly", .error = "unknown branch"},
      // On other branches the product comes as its key, never by name.
      {.product = "player-win", .branch = "beta", .error = "unknown product"},
      {.product = Md5Key("player-mac"), .branch = "beta", .error = "unknown product"},
      // And on "release" by name, never as its key.
      {.product = Md5Key("player-win"), .branch = "release", .error = "unknown product"},
      {.product = "..", .branch = "release", .error = "unknown product"},
      {.product = "player-win", .branch = "..", .error = "unknown product"},
      {.product = Md5Key("player-win"), .branch = "..", .error = "unknown branch"},
      {.product = "player-win%2Frelease", .branch = "release", .error = "unknown product"},
      {.product = "", .branch = "release", .error = "unknown product"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product + " " + c.branch);
    const rapidjson::Document document = ParseJson(checkUpdate(c.product, "1", c.branch));
    ASSERT_TRUE(document.IsObject());
    EXPECT_EQ(document["status"].GetInt(), 0);
    EXPECT_EQ(document["error"].GetString(), c.error);
    // A client that looks only for "response" cannot take an error for an empty file list.
    EXPECT_FALSE(document.HasMember("response"));
  }
}

TEST_F(UpdateServiceEndpointsTest, UnusableReleaseJsonIsRefusedNotPassedOn) {
  startService();
  // In order: broken JSON, a top level that is not an object, a version that is not a string, a
  // path climbing out of the release, an absolute path, a string where a list belongs, a path with
  // an empty part, and a mode given as a number.
  const std::vector<std::string> manifests = {
      "{not json",
      "[]",
      R"({"version": 2})",
      R"({"should_be_removed": ["../../outside.txt"]})",
      R"({"should_be_removed": ["/etc/passwd"]})",
      R"({"should_be_removed": "lib/old.so"})",
      R"({"may_be_modified": ["a//b"]})",
      R"({"access_modes": {"lib/Corvanta.exe": 755}})",
  };
  for (const std::string& manifest : manifests) {
    SCOPED_TRACE(manifest);
    writeRelease("player-win/release/release.json", manifest);
    // Calls CurlGet directly because checkUpdate expects status 200.
    const HttpAnswer answer =
        CurlGet(url("/updater/check_update.json?product=player-win&version=2.0.1&branch=release"));
    EXPECT_EQ(answer.status, 500);
    // The body is the same for every manifest, so the client is not told which rule was broken.
    EXPECT_EQ(answer.body, R"({"status":0,"error":"the release cannot be served"})");
  }
}

TEST_F(UpdateServiceEndpointsTest, HeadGivesTheLengthWithoutTheBody) {
  startService();
  const HttpAnswer answer = CurlGet(url("/files/player-win/release/lib/codec.so"), true);
  EXPECT_EQ(answer.status, 200);
  // The length must be the one a full download would have, 3145745, although no body follows.
  EXPECT_EQ(answer.header("content-length"), std::to_string(3 * 1024 * 1024 + 17));
  EXPECT_TRUE(answer.body.empty());
}

TEST_F(UpdateServiceEndpointsTest, DigestIsKeptWhileSizeAndTimeStayAndRenewedWhenTheyChange) {
  startService();
  const std::string path = releasesRoot() + "/player-win/release/settings.ini";
  // Sends a new request on each call, so the result is what the service says at that moment. If
  // the file is not listed the result is empty and the comparison with the real digest fails.
  auto digest_of_settings = [&] {
    const rapidjson::Document document = ParseJson(checkUpdate("player-win", "1", "release"));
    for (const auto& file : document["response"]["files"].GetArray()) {
      if (std::string(file["filename"].GetString()) == "settings.ini")
        return std::string(file["md5"].GetString());
    }
    return std::string();
  };
  const std::string first = digest_of_settings();
  EXPECT_EQ(first, Md5sumOf(path));

  // Same size, modification time put back: the kept digest is answered without reading.
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  // "volume=7\n" has the same 9 bytes in length as "volume=3\n", so once the time is put back
  // neither size nor time shows the change.
  writeRelease("player-win/release/settings.ini", "volume=7\n");
  // utimensat takes the access time first and the modification time second.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(digest_of_settings(), first);

  // A new modification time: computed again.
  const struct timespec later[2] = {before.st_atim,
                                    {before.st_mtim.tv_sec + 5, before.st_mtim.tv_nsec}};
  // Five whole seconds count as a change even on a file system that stores coarse times.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  EXPECT_EQ(digest_of_settings(), Md5sumOf(path));
  // Makes sure the two contents really have different digests; otherwise the kept and the renewed
  // answer could not be told apart.
  EXPECT_NE(Md5sumOf(path), first);
}

TEST_F(UpdateServiceEndpointsTest, LargeFileIsStreamedNotHeldInMemory) {
  // 96 MiB, or 100663296 bytes, is six times the 16 MiB of growth allowed below, so holding the
  // whole file in memory would fail the test.
  const size_t size = 96u << 20;
  {
    std::ofstream out(releasesRoot() + "/player-win/release/big.bin", std::ios::binary);
    // Written in 96 blocks of 1 MiB, so that the test does not hold the whole file either.
    const std::string block(1 << 20, 'x');
    for (size_t written = 0; written < size; written += block.size())
      out << block;
  }
  startService();
  // Finds the line that begins with the field name, such as "VmRSS:   5120 kB", and gives 5120:
  // stol skips the blanks and stops at the unit. A field that is absent gives 0.
  auto status_kib = [](const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(field, 0) == 0)
        return std::stol(line.substr(field.size()));
    }
    return 0L;
  };
  // The client is a separate curl process, so the peak resident size of this process, reset here
  // to the current size, measures the service alone.
  std::ofstream("/proc/self/clear_refs") << "5";
  // Read after the reset, so the peak taken later and this value start from the same level.
  const long before = status_kib("VmRSS:");
  // The body is thrown away and curl prints only the status and the number of bytes received,
  // which is enough to prove a complete download.
  const std::string command = "curl -s --cacert '" + SharedTestCertificates().ca +
                              "' -o /dev/null -w '%{http_code} %{size_download}' " +
                              url("/files/player-win/release/big.bin");
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[128] = {};
  // curl writes this line once the transfer is over, so the peak read afterwards covers the whole
  // download.
  ASSERT_NE(std::fgets(line, sizeof(line), pipe), nullptr);
  pclose(pipe);
  EXPECT_EQ(std::string(line), "200 " + std::to_string(size));
  // VmHWM is the highest resident size since the reset, so a large buffer that was already freed
  // still shows.
  const long growth_kib = status_kib("VmHWM:") - before;
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed blocks resident in its quarantine, so the peak says nothing here.
  (void)growth_kib;
#else
  EXPECT_LT(growth_kib, 16 * 1024) << "the resident size grew by " << growth_kib << " KiB";
#endif
}

}  // namespace
