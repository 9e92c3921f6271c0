// The file list answer: built once per release state and kept (a folder release changed on disk,
// or a branch published again, gives the new list), and gzip-coded only for a client that takes
// it, with "Vary: Accept-Encoding" either way.

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <zlib.h>
#include <boost/filesystem/operations.hpp>

#include "service/file_list_cache.h"
#include "service/gzip_encoding.h"
#include "service/release_catalog.h"
#include "tests/service/publish_fixture.h"
#include "tests/support/service_harness.h"

namespace {

namespace fs = boost::filesystem;

// One gzip stream decoded; false when it is not one.
bool Gunzip(const std::string& gzip, std::string* bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK)
    return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  stream.avail_in = static_cast<uInt>(gzip.size());
  bytes->clear();
  int result = Z_OK;
  char piece[65536];
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(piece);
    stream.avail_out = sizeof(piece);
    result = inflate(&stream, Z_NO_FLUSH);
    bytes->append(piece, sizeof(piece) - stream.avail_out);
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END && stream.avail_in == 0;
}

struct AcceptCase {
  std::string field;
  bool gzip;
};

TEST(AcceptsGzipTest, TakesGzipOnlyWhenTheFieldAllowsIt) {
  const std::vector<AcceptCase> cases = {
      {"", false},
      {"gzip", true},
      {"deflate, gzip, br, zstd", true},  // what libcurl sends for CURLOPT_ACCEPT_ENCODING ""
      {"GZip", true},
      {"x-gzip", true},
      {"gzip;q=0.5", true},
      {"gzip ; q=1.0", true},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"gzip;q=nonsense", false},
      {"identity", false},
      {"deflate, br", false},
      {"gzipped", false},
      {"br, *", true},
      {"*;q=0", false},
      {"*, gzip;q=0", false},
      {"gzip;q=0, *", false},
  };
  for (const AcceptCase& c : cases)
    EXPECT_EQ(AcceptsGzip(c.field), c.gzip) << '"' << c.field << '"';
}

TEST(GzipCompressTest, GivesAStreamThatDecodesToTheInput) {
  for (const std::string& input :
       {std::string(), std::string("{}"), std::string(3 << 20, 'x') + "end", [] {
          std::string noise;
          for (int i = 0; i < 200000; ++i)
            noise.push_back(static_cast<char>((i * 7919) ^ (i >> 5)));
          return noise;
        }()}) {
    std::string gzip;
    ASSERT_TRUE(GzipCompress(input, &gzip));
    std::string decoded;
    ASSERT_TRUE(Gunzip(gzip, &decoded));
    EXPECT_EQ(decoded, input);
  }
}

// A release of one file whose digest the test changes, version "2", listed by a lister that
// counts its calls.
class FileListCacheTest : public testing::Test {
 protected:
  FileListCache::Lister lister() {
    return [this](const std::string& client_version, ReleaseListing* listing, bool* cacheable,
                  std::string* error) {
      ++listed_;
      if (fail_) {
        *error = "cannot be read";
        return false;
      }
      *cacheable = cacheable_;
      listing->version = "2";
      listing->update_required = client_version != "2";
      ReleaseFileEntry entry;
      entry.filename = "lib/player";
      entry.md5 = md5_;
      listing->files.push_back(entry);
      return true;
    };
  }

  // The document for (state, client version), as text, with whether it came gzip-coded.
  std::string document(const std::string& state,
                       const std::string& version,
                       bool gzip,
                       bool* coded = nullptr) {
    FileListCache::Document document;
    std::string error;
    EXPECT_TRUE(
        cache_.document("player-win/release", state, version, gzip, lister(), &document, &error))
        << error;
    if (coded)
      *coded = document.gzip;
    if (!document.gzip)
      return *document.bytes;
    std::string text;
    EXPECT_TRUE(Gunzip(*document.bytes, &text));
    return text;
  }

  FileListCache cache_;
  int listed_ = 0;
  bool fail_ = false;
  bool cacheable_ = true;
  std::string md5_ = "0123456789abcdef0123456789abcdef";
};

TEST_F(FileListCacheTest, ListsOncePerStateAndVersionAndCompressesOnce) {
  const std::string first = document("store a", "1", false);
  EXPECT_NE(first.find(R"("update_required":true)"), std::string::npos) << first;
  EXPECT_NE(first.find(md5_), std::string::npos);
  EXPECT_EQ(document("store a", "1", false), first);
  EXPECT_EQ(listed_, 1);
  bool coded = false;
  EXPECT_EQ(document("store a", "1", true, &coded), first);
  EXPECT_TRUE(coded);
  EXPECT_EQ(document("store a", "7", true), first);
  EXPECT_EQ(listed_, 1);
  EXPECT_EQ(cache_.workForTesting().compressed, 1u);

  // A client of the release's version is told it need not update, from a document of its own.
  const std::string current = document("store a", "2", false);
  EXPECT_NE(current.find(R"("update_required":false)"), std::string::npos) << current;
  EXPECT_EQ(document("store a", "2", false), current);
  EXPECT_EQ(document("store a", "1", false), first);
  EXPECT_EQ(listed_, 2);

  // Another state is listed anew, and its gzip copy made anew.
  md5_ = "fedcba9876543210fedcba9876543210";
  const std::string changed = document("store b", "1", true);
  EXPECT_NE(changed.find(md5_), std::string::npos) << changed;
  EXPECT_EQ(listed_, 3);
  EXPECT_EQ(cache_.workForTesting().compressed, 2u);
  EXPECT_EQ(cache_.workForTesting().built, 3u);
}

TEST_F(FileListCacheTest, AReleaseThatCannotBeWatchedOrReadIsNotKept) {
  cacheable_ = false;
  document("folder 1", "1", true);
  bool coded = true;
  document("folder 1", "1", true, &coded);
  EXPECT_FALSE(coded);
  EXPECT_EQ(listed_, 2);

  cacheable_ = true;
  fail_ = true;
  FileListCache::Document failed;
  std::string error;
  EXPECT_FALSE(
      cache_.document("player-win/release", "folder 2", "1", false, lister(), &failed, &error));
  EXPECT_EQ(error, "cannot be read");
  fail_ = false;
  document("folder 2", "1", false);
  document("folder 2", "1", false);
  EXPECT_EQ(listed_, 4);
}

// What a client took from a file list answer.
struct ListSeen {
  bool gzip = false;
  bool update_required = false;
  std::map<std::string, std::string> md5s;  // filename -> md5
};

class FileListAnswerTest : public PublishTest {
 protected:
  // The list for `version` on product player-win's `branch`, with the request fields given;
  // checks the coding fields and gives what the body says.
  ListSeen list(const std::vector<std::string>& fields,
                const std::string& branch = "release",
                const std::string& version = "1") {
    const HttpAnswer answer = FetchWith(url("/updater/check_update.json?product=" +
                                            ReleaseCatalog::ProductKey("player-win", branch) +
                                            "&version=" + version + "&branch=" + branch),
                                        fields);
    ListSeen seen;
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("content-type"), "application/json");
    EXPECT_EQ(answer.header("vary"), "Accept-Encoding");
    std::string body = answer.body;
    const std::string coding = answer.header("content-encoding");
    seen.gzip = coding == "gzip";
    EXPECT_TRUE(coding.empty() || seen.gzip) << coding;
    if (seen.gzip) {
      EXPECT_TRUE(Gunzip(answer.body, &body));
    }
    rapidjson::Document document;
    document.Parse(body.c_str());
    EXPECT_FALSE(document.HasParseError()) << body.substr(0, 200);
    if (document.HasParseError() || !document.HasMember("response"))
      return seen;
    seen.update_required = document["response"]["update_required"].GetBool();
    for (const auto& file : document["response"]["files"].GetArray())
      seen.md5s[file["filename"].GetString()] = file["md5"].GetString();
    return seen;
  }

  // Both a plain and a gzip client get `expected` (asked twice: the second from what was kept).
  void expectList(const std::map<std::string, std::string>& expected,
                  bool update_required,
                  const std::string& branch = "release") {
    for (int round = 0; round < 2; ++round) {
      for (const bool gzip : {false, true}) {
        SCOPED_TRACE(std::string(gzip ? "gzip" : "plain") + " round " + std::to_string(round));
        const ListSeen seen = list(
            gzip ? std::vector<std::string>{"Accept-Encoding: gzip"} : std::vector<std::string>{},
            branch);
        EXPECT_EQ(seen.gzip, gzip);
        EXPECT_EQ(seen.md5s, expected);
        EXPECT_EQ(seen.update_required, update_required);
      }
    }
  }

  // Writes a file of the folder release and notes its digest in `files_`.
  void put(const std::string& name, const std::string& content) {
    writeRelease("player-win/release/" + name, content);
    files_[name] = Md5sumOfText(content);
  }

  std::map<std::string, std::string> files_;
};

TEST_F(FileListAnswerTest, GzipGoesOnlyToAClientThatTakesIt) {
  put("lib/Corvanta.exe", "player");
  for (int i = 0; i < 50; ++i)
    put("res/f" + std::to_string(i), "content " + std::to_string(i));
  startService();
  const std::vector<AcceptCase> cases = {
      {"", false},
      {"Accept-Encoding: gzip", true},
      {"Accept-Encoding: deflate, gzip, br, zstd", true},
      {"Accept-Encoding: identity", false},
      {"Accept-Encoding: gzip;q=0", false},
  };
  for (int round = 0; round < 2; ++round) {
    for (const AcceptCase& c : cases) {
      SCOPED_TRACE('"' + c.field + "\" round " + std::to_string(round));
      const ListSeen seen =
          list(c.field.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.field});
      EXPECT_EQ(seen.gzip, c.gzip);
      EXPECT_EQ(seen.md5s, files_);
    }
  }
  // A HEAD is told the same length and coding as the GET.
  const HttpAnswer get =
      FetchWith(url("/updater/check_update.json?product=player-win&version=1&branch=release"),
                {"Accept-Encoding: gzip"});
  const HttpAnswer head =
      CurlGet(url("/updater/check_update.json?product=player-win&version=1&branch=release"), true);
  EXPECT_EQ(head.header("vary"), "Accept-Encoding");
  EXPECT_EQ(get.header("content-encoding"), "gzip");
  EXPECT_LT(get.body.size(), std::stoul(head.header("content-length")));
}

// Every kind of change to a release folder is in the next answer, for plain and gzip clients.
TEST_F(FileListAnswerTest, AFolderReleaseChangedOnDiskIsListedAnew) {
  put("lib/Corvanta.exe", "player");
  put("lib/codec.so", "codec 1");
  put("res/a.dat", "asset a");
  startService();
  expectList(files_, true);

  struct Change {
    std::string what;
    std::function<void()> make;
  };
  const std::vector<Change> changes = {
      {"a file rewritten, same size", [&] { put("lib/codec.so", "codec 2"); }},
      {"a file added in a new folder", [&] { put("res/deep/b.dat", "asset b"); }},
      {"a file removed",
       [&] {
         fs::remove(releasesRoot() + "/player-win/release/res/a.dat");
         files_.erase("res/a.dat");
       }},
      {"a file renamed",
       [&] {
         fs::rename(releasesRoot() + "/player-win/release/res/deep/b.dat",
                    releasesRoot() + "/player-win/release/res/deep/c.dat");
         files_["res/deep/c.dat"] = files_["res/deep/b.dat"];
         files_.erase("res/deep/b.dat");
       }},
      {"the release folder replaced",
       [&] {
         writeRelease("player-win/next/lib/Corvanta.exe", "player 2");
         fs::rename(releasesRoot() + "/player-win/release", releasesRoot() + "/player-win/old");
         fs::rename(releasesRoot() + "/player-win/next", releasesRoot() + "/player-win/release");
         files_ = {{"lib/Corvanta.exe", Md5sumOfText("player 2")}};
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.make();
    expectList(files_, true);
  }

  // The release's version named: a client of that version need not update.
  writeRelease("player-win/release/release.json", R"({"version": "1"})");
  expectList(files_, false);
  writeRelease("player-win/release/release.json", R"({"version": "3"})");
  expectList(files_, true);
}

TEST_F(FileListAnswerTest, ABranchPublishedAgainIsListedAnew) {
  ASSERT_EQ(publish(writeSample(1), "player-win", "beta"), 0);
  startService();
  auto listed = [&] {
    std::map<std::string, std::string> md5s;
    for (const ReleaseFile& file : current("player-win", "beta").files)
      md5s[file.name] = file.md5;
    for (const RemovedFile& file : current("player-win", "beta").removed)
      md5s[file.name] = "";
    return md5s;
  };
  const std::map<std::string, std::string> first = listed();
  // The sample's version 1 is what a client of version "1" has.
  expectList(first, false, "beta");
  ASSERT_EQ(publish(writeSample(2), "player-win", "beta"), 0);
  const std::map<std::string, std::string> second = listed();
  ASSERT_NE(second, first);
  expectList(second, true, "beta");
}

}  // namespace
