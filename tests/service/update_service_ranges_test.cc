// Continuing a file: one byte range per request (206, or 416 past the end), the file's MD5 as its
// strong ETag, and If-Range, which lets a range through only while the file is the version the
// client started with. Requests are written raw, so each carries exactly the fields its case
// gives, and the body is every byte the service sent after its header.

#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/service_harness.h"

namespace {

using std::chrono::milliseconds;

// How long an exchange may take before the client gives up: far above a loaded machine's slowest
// answer; the service closes the connection as soon as it has answered.
constexpr milliseconds kExchangeLimit(20000);

// More than two of the service's 64 KiB reads, so parts start and end inside a read.
constexpr uint64_t kSize = 150007;
constexpr char kData[] = "player-win/release/data.bin";
constexpr char kEmpty[] = "player-win/release/empty.dat";

// Bytes whose neighbours all differ, so a part shifted by one byte does not compare equal.
std::string Pattern(uint64_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (uint64_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 131 + i / 256 + seed) & 0xff);
  return bytes;
}

HttpAnswer ParseRawAnswer(const std::string& received) {
  HttpAnswer answer;
  answer.status = RawStatus(received);
  const size_t end = received.find("\r\n\r\n");
  if (end == std::string::npos)
    return answer;
  size_t line = received.find("\r\n") + 2;
  while (line < end + 2) {
    const size_t next = received.find("\r\n", line);
    const std::string text = received.substr(line, next - line);
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
      std::string name = text.substr(0, colon);
      for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(answer.headers.count(name), 0u) << name << " sent twice";
      answer.headers[name] = text.substr(text.find_first_not_of(' ', colon + 1));
    }
    line = next + 2;
  }
  answer.body = received.substr(end + 4);
  return answer;
}

struct RangeCase {
  std::string file;                 // below the releases folder
  std::vector<std::string> fields;  // request header lines
  int status;
  std::string content_range;  // empty: none expected
  // The file's bytes the body holds, for 200 and 206.
  uint64_t first;
  uint64_t length;
};

std::string DescribeCase(const RangeCase& c) {
  std::string text = c.file;
  for (const std::string& field : c.fields)
    text += " | " + field;
  return text;
}

class UpdateServiceRangesTest : public ServiceTest {
 protected:
  void SetUp() override {
    writeRelease(kData, Pattern(kSize, 0));
    writeRelease(kEmpty, "");
    // A file list is what puts the release's digests in the service's cache; none is asked for
    // before a test says so, so the first answers compute their ETag.
    startService();
  }

  std::string path(const std::string& file) const { return releasesRoot() + "/" + file; }
  std::string etagOf(const std::string& file) const { return "\"" + Md5sumOf(path(file)) + "\""; }

  HttpAnswer fetch(const std::string& method,
                   const std::string& file,
                   const std::vector<std::string>& fields) {
    std::string request = method + " /files/" + file + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const std::string& field : fields)
      request += field + "\r\n";
    request += "Connection: close\r\n\r\n";
    const RawExchange exchange = RawTlsExchange(service().port(), request, kExchangeLimit);
    EXPECT_TRUE(exchange.closed_by_server) << "the answer did not end";
    return ParseRawAnswer(exchange.received);
  }

  // Each case by GET, checked against the file on disk, then by HEAD, which must give the same
  // status and fields without a body.
  void expectAnswers(const std::vector<RangeCase>& cases) {
    for (const RangeCase& c : cases) {
      SCOPED_TRACE(DescribeCase(c));
      const HttpAnswer get = fetch("GET", c.file, c.fields);
      EXPECT_EQ(get.status, c.status);
      EXPECT_EQ(get.header("accept-ranges"), "bytes");
      EXPECT_EQ(get.header("etag"), etagOf(c.file));
      EXPECT_EQ(get.header("content-range"), c.content_range);
      EXPECT_EQ(get.header("content-length"), std::to_string(get.body.size()));
      if (c.status != 416) {
        EXPECT_EQ(get.header("content-type"), "application/octet-stream");
        EXPECT_EQ(get.body.size(), c.length);
        EXPECT_TRUE(get.body == ReadFileText(path(c.file)).substr(c.first, c.length));
      }

      const HttpAnswer head = fetch("HEAD", c.file, c.fields);
      EXPECT_EQ(head.status, c.status);
      EXPECT_TRUE(head.body.empty());
      for (const char* field :
           {"accept-ranges", "etag", "content-range", "content-length", "content-type"}) {
        EXPECT_EQ(head.header(field), get.header(field)) << "HEAD " << field;
      }
    }
  }
};

TEST_F(UpdateServiceRangesTest, OneRangeFromAStartIsAPartAndAStartPastTheEndIs416) {
  const std::vector<RangeCase> cases = {
      {.file = kData,
       .fields = {},
       .status = 200,
       .content_range = "",
       .first = 0,
       .length = kSize},
      {.file = kData,
       .fields = {"Range: bytes=0-"},
       .status = 206,
       .content_range = "bytes 0-150006/150007",
       .first = 0,
       .length = kSize},
      {.file = kData,
       .fields = {"Range: bytes=70000-"},
       .status = 206,
       .content_range = "bytes 70000-150006/150007",
       .first = 70000,
       .length = kSize - 70000},
      {.file = kData,
       .fields = {"Range: bytes=150006-"},
       .status = 206,
       .content_range = "bytes 150006-150006/150007",
       .first = 150006,
       .length = 1},
      // The unit is compared without regard to case.
      {.file = kData,
       .fields = {"Range: BYTES=100-"},
       .status = 206,
       .content_range = "bytes 100-150006/150007",
       .first = 100,
       .length = kSize - 100},
      {.file = kData,
       .fields = {"Range: bytes=10-19"},
       .status = 206,
       .content_range = "bytes 10-19/150007",
       .first = 10,
       .length = 10},
      {.file = kData,
       .fields = {"Range: bytes=65536-65536"},
       .status = 206,
       .content_range = "bytes 65536-65536/150007",
       .first = 65536,
       .length = 1},
      // An end past the last byte stops at it, however large.
      {.file = kData,
       .fields = {"Range: bytes=100-150007"},
       .status = 206,
       .content_range = "bytes 100-150006/150007",
       .first = 100,
       .length = kSize - 100},
      {.file = kData,
       .fields = {"Range: bytes=100-18446744073709551616"},
       .status = 206,
       .content_range = "bytes 100-150006/150007",
       .first = 100,
       .length = kSize - 100},
      {.file = kData,
       .fields = {"Range: bytes=150007-"},
       .status = 416,
       .content_range = "bytes */150007",
       .first = 0,
       .length = 0},
      {.file = kData,
       .fields = {"Range: bytes=150008-150010"},
       .status = 416,
       .content_range = "bytes */150007",
       .first = 0,
       .length = 0},
      // Starts at and beyond the largest 64-bit number are past the end too, not wrapped round.
      {.file = kData,
       .fields = {"Range: bytes=18446744073709551615-"},
       .status = 416,
       .content_range = "bytes */150007",
       .first = 0,
       .length = 0},
      {.file = kData,
       .fields = {"Range: bytes=18446744073709551616-"},
       .status = 416,
       .content_range = "bytes */150007",
       .first = 0,
       .length = 0},
      {.file = kData,
       .fields = {"Range: bytes=99999999999999999999999999999999-"},
       .status = 416,
       .content_range = "bytes */150007",
       .first = 0,
       .length = 0},
      // A zero-length file has no byte to start at.
      {.file = kEmpty, .fields = {}, .status = 200, .content_range = "", .first = 0, .length = 0},
      {.file = kEmpty,
       .fields = {"Range: bytes=0-"},
       .status = 416,
       .content_range = "bytes */0",
       .first = 0,
       .length = 0},
  };
  expectAnswers(cases);
}

TEST_F(UpdateServiceRangesTest, RangesItDoesNotHonourGetTheWholeFile) {
  const std::vector<std::vector<std::string>> ignored = {
      {"Range: bytes=0-9,20-29"}, {"Range: bytes=0-9", "Range: bytes=20-29"},
      {"Range: bytes=-500"},      {"Range: bytes=20-10"},
      {"Range: items=0-"},        {"Range: bytes=abc-"},
      {"Range: bytes="},          {"Range: bytes=-"},
      {"Range: bytes=5"},         {"Range: bytes=+5-"},
      {"Range: bytes=1-2-3"},     {"Range: bytes= 5-"},
      {"Range: bytes=0x10-"},     {"Range: =5-"},
      {"Range: garbage"},
  };
  std::vector<RangeCase> cases;
  for (const auto& fields : ignored) {
    cases.push_back({.file = kData,
                     .fields = fields,
                     .status = 200,
                     .content_range = "",
                     .first = 0,
                     .length = kSize});
  }
  // Nothing to start at, but a suffix range is not honoured at all.
  cases.push_back({.file = kEmpty,
                   .fields = {"Range: bytes=-1"},
                   .status = 200,
                   .content_range = "",
                   .first = 0,
                   .length = 0});
  expectAnswers(cases);
}

TEST_F(UpdateServiceRangesTest, IfRangeLetsTheRangeThroughOnlyForTheCurrentEtag) {
  const std::string etag = etagOf(kData);
  const std::string md5 = etag.substr(1, 32);
  std::string upper_case = etag;
  for (char& c : upper_case)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const RangeCase part{.file = kData,
                       .fields = {},
                       .status = 206,
                       .content_range = "bytes 100-150006/150007",
                       .first = 100,
                       .length = kSize - 100};
  const RangeCase whole{
      .file = kData, .fields = {}, .status = 200, .content_range = "", .first = 0, .length = kSize};
  auto with = [](RangeCase c, std::vector<std::string> fields) {
    c.fields = std::move(fields);
    return c;
  };
  const std::vector<RangeCase> cases = {
      with(part, {"Range: bytes=100-", "If-Range: " + etag}),
      with(whole, {"Range: bytes=100-", "If-Range: \"" + Md5sumOfText("another version") + "\""}),
      // Weak tags never match in If-Range, and tags compare octet by octet.
      with(whole, {"Range: bytes=100-", "If-Range: W/" + etag}),
      with(whole, {"Range: bytes=100-", "If-Range: " + upper_case}),
      with(whole, {"Range: bytes=100-", "If-Range: " + md5}),
      // Dates are not validators here, whichever side of the file's time they fall.
      with(whole, {"Range: bytes=100-", "If-Range: Sat, 01 Jan 2000 00:00:00 GMT"}),
      with(whole, {"Range: bytes=100-", "If-Range: Fri, 01 Jan 2100 00:00:00 GMT"}),
      // A repeated If-Range is not trusted, even when it repeats the tag.
      with(whole, {"Range: bytes=100-", "If-Range: " + etag, "If-Range: " + etag}),
      // If-Range decides first: only a range it lets through can be unsatisfiable.
      {.file = kData,
       .fields = {"Range: bytes=150007-", "If-Range: " + etag},
       .status = 416,
       .content_range = "bytes */150007",
       .first = 0,
       .length = 0},
      with(whole, {"Range: bytes=150007-", "If-Range: W/" + etag}),
      with(whole, {"If-Range: " + etag}),
  };
  expectAnswers(cases);
}

TEST_F(UpdateServiceRangesTest, EtagOfEveryFileIsItsListedDigest) {
  writeRelease("player-win/release/lib/codec.so", Pattern(3 * 65536 + 5, 7));
  const HttpAnswer list =
      CurlGet(url("/updater/check_update.json?product=player-win&version=1&branch=release"));
  ASSERT_EQ(list.status, 200);
  rapidjson::Document document;
  document.Parse(list.body.c_str());
  ASSERT_TRUE(document.IsObject()) << list.body;
  const auto& files = document["response"]["files"];
  ASSERT_EQ(files.Size(), 3u);
  for (const auto& file : files.GetArray()) {
    SCOPED_TRACE(file["filename"].GetString());
    const HttpAnswer answer = CurlGet(file["url"].GetString());
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("etag"), "\"" + std::string(file["md5"].GetString()) + "\"");
  }
}

TEST_F(UpdateServiceRangesTest, EtagOfAListedUnchangedFileIsTheCachedDigestNotReadAgain) {
  ASSERT_EQ(
      CurlGet(url("/updater/check_update.json?product=player-win&version=1&branch=release")).status,
      200);
  const std::string listed = etagOf(kData);
  // A rewrite of the same size with the modification time put back is invisible to the cache by
  // design, which lets this test see that the answer took the listing's digest instead of reading
  // the file again.
  struct stat before {};
  ASSERT_EQ(::stat(path(kData).c_str(), &before), 0);
  writeRelease(kData, Pattern(kSize, 1));
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path(kData).c_str(), times, 0), 0);
  ASSERT_NE(etagOf(kData), listed);

  EXPECT_EQ(fetch("HEAD", kData, {}).header("etag"), listed);
}

TEST_F(UpdateServiceRangesTest, FileChangedSinceTheFirstRequestIsSentWholeWithItsNewEtag) {
  struct Change {
    std::string name;
    std::string file;
    // Replaces the file's content by `content`.
    std::function<void(const std::string& file, const std::string& content)> apply;
  };
  auto stat_of = [this](const std::string& file) {
    struct stat st {};
    EXPECT_EQ(::stat(path(file).c_str(), &st), 0);
    return st;
  };
  const std::vector<Change> changes = {
      {.name = "rewritten in place, with a later modification time",
       .file = "player-win/release/rewritten.bin",
       .apply =
           [&](const std::string& file, const std::string& content) {
             const struct stat before = stat_of(file);
             writeRelease(file, content);
             const struct timespec later[2] = {before.st_atim,
                                               {before.st_mtim.tv_sec + 5, before.st_mtim.tv_nsec}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path(file).c_str(), later, 0), 0);
           }},
      // Size and modification time stay; only the file (its inode) is another one.
      {.name = "replaced by renaming a new file over it",
       .file = "player-win/release/replaced.bin",
       .apply =
           [&](const std::string& file, const std::string& content) {
             const struct stat before = stat_of(file);
             const std::string written = writeRelease(file + ".new", content);
             const struct timespec same[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, written.c_str(), same, 0), 0);
             ASSERT_EQ(::rename(written.c_str(), path(file).c_str()), 0);
           }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    writeRelease(change.file, Pattern(kSize, 0));
    const HttpAnswer first = fetch("GET", change.file, {"Range: bytes=0-99"});
    ASSERT_EQ(first.status, 206);
    const std::string old_etag = first.header("etag");
    ASSERT_EQ(old_etag, etagOf(change.file));

    const std::string content = Pattern(kSize, 3);
    change.apply(change.file, content);
    ASSERT_NE(etagOf(change.file), old_etag);

    const HttpAnswer next =
        fetch("GET", change.file, {"Range: bytes=100-", "If-Range: " + old_etag});
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.header("content-range"), "");
    EXPECT_EQ(next.header("etag"), etagOf(change.file));
    EXPECT_TRUE(next.body == content);
  }
}

}  // namespace
