// The release metadata's canonical bytes: one exact form for a release, whatever order it was
// built in, read back only in that form.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "release/release_metadata.h"

namespace {

std::string Hex(char digit, size_t length) {
  return std::string(length, digit);
}

// Two files and a removed name, each list out of order, so that writing has to sort them.
ReleaseMetadata Sample() {
  ReleaseMetadata metadata;
  metadata.product = "player-win";
  metadata.branch = "beta";
  metadata.version = "1.4.0";
  ReleaseFile exe;
  exe.name = "lib/Corvanta.exe";
  exe.size = 1000;
  exe.sha256 = Hex('a', 64);
  exe.md5 = Hex('b', 32);
  exe.access_mode = "0755";
  exe.compressed = StoredObject{400, Hex('c', 64)};
  exe.patches = {FilePatch{Hex('e', 64), Hex('f', 32), StoredObject{90, Hex('1', 64)}},
                 FilePatch{Hex('d', 64), Hex('0', 32), StoredObject{80, Hex('2', 64)}}};
  ReleaseFile settings;
  settings.name = "assets/settings ini \"quoted\"";
  settings.size = 0;
  settings.sha256 = Hex('3', 64);
  settings.md5 = Hex('4', 32);
  settings.may_be_modified = true;
  metadata.files = {exe, settings};
  metadata.removed = {RemovedFile{"z.dat", false, true}, RemovedFile{"lib/old.so", false, false}};
  return metadata;
}

const std::string kSampleBytes =
    R"({"format":1,"product":"player-win","branch":"beta","version":"1.4.0","files":[)"
    R"({"name":"assets/settings ini \"quoted\"","size":0,"sha256":")" +
    Hex('3', 64) + R"(","md5":")" + Hex('4', 32) +
    R"(","access_mode":"","may_be_modified":true,"may_be_removed":false},)"
    R"({"name":"lib/Corvanta.exe","size":1000,"sha256":")" +
    Hex('a', 64) + R"(","md5":")" + Hex('b', 32) +
    R"(","access_mode":"0755","may_be_modified":false,"may_be_removed":false,)"
    R"("compressed":{"size":400,"sha256":")" +
    Hex('c', 64) + R"("},"patches":[{"from_sha256":")" + Hex('d', 64) + R"(","from_md5":")" +
    Hex('0', 32) + R"(","size":80,"sha256":")" + Hex('2', 64) + R"("},{"from_sha256":")" +
    Hex('e', 64) + R"(","from_md5":")" + Hex('f', 32) + R"(","size":90,"sha256":")" + Hex('1', 64) +
    R"("}]}],"removed":[{"name":"lib/old.so","may_be_modified":false,"may_be_removed":false},)"
    R"({"name":"z.dat","may_be_modified":false,"may_be_removed":true}]})";

std::string Write(const ReleaseMetadata& metadata) {
  std::string bytes;
  std::string error;
  EXPECT_TRUE(WriteReleaseMetadata(metadata, &bytes, &error)) << error;
  return bytes;
}

TEST(ReleaseMetadataTest, WritesOneCompactFormWithSortedListsAndFixedMemberOrder) {
  EXPECT_EQ(Write(Sample()), kSampleBytes);
}

TEST(ReleaseMetadataTest, TheOrderItWasBuiltInDoesNotChangeTheBytes) {
  ReleaseMetadata reversed = Sample();
  std::reverse(reversed.files.begin(), reversed.files.end());
  std::reverse(reversed.removed.begin(), reversed.removed.end());
  std::reverse(reversed.files[1].patches.begin(), reversed.files[1].patches.end());
  EXPECT_EQ(Write(reversed), kSampleBytes);
}

TEST(ReleaseMetadataTest, ReadsBackWhatItWrote) {
  ReleaseMetadata read;
  std::string error;
  ASSERT_TRUE(ParseReleaseMetadata(kSampleBytes, &read, &error)) << error;
  EXPECT_EQ(read.version, "1.4.0");
  ASSERT_EQ(read.files.size(), 2u);
  EXPECT_EQ(read.files[0].name, "assets/settings ini \"quoted\"");
  EXPECT_FALSE(read.files[0].compressed);
  EXPECT_TRUE(read.files[0].patches.empty());
  EXPECT_EQ(read.files[1].compressed, (StoredObject{400, Hex('c', 64)}));
  ASSERT_EQ(read.files[1].patches.size(), 2u);
  EXPECT_EQ(read.files[1].patches[0].from_sha256, Hex('d', 64));
  EXPECT_EQ(read.files[1].patches[0].object.size, 80u);
  EXPECT_EQ(Write(read), kSampleBytes);
  // A file's size is a 64-bit count.
  ReleaseMetadata large = Sample();
  large.files[0].size = 5ull << 32;
  ASSERT_TRUE(ParseReleaseMetadata(Write(large), &read, &error)) << error;
  EXPECT_EQ(read.files[1].size, 5ull << 32);
}

struct WriteCase {
  const char* what;
  std::function<void(ReleaseMetadata*)> change;
};

TEST(ReleaseMetadataTest, RefusesToWriteWhatNoLauncherCouldUse) {
  const WriteCase cases[] = {
      {"a name leaving the folder", [](ReleaseMetadata* m) { m->files[0].name = "../x"; }},
      {"an absolute name", [](ReleaseMetadata* m) { m->files[0].name = "/etc/x"; }},
      {"an empty part", [](ReleaseMetadata* m) { m->files[0].name = "lib//x"; }},
      {"a backslash", [](ReleaseMetadata* m) { m->files[0].name = "lib\\x"; }},
      {"a name that is not UTF-8", [](ReleaseMetadata* m) { m->files[0].name = "lib/\xff.so"; }},
      {"a file given twice", [](ReleaseMetadata* m) { m->files[1].name = m->files[0].name; }},
      {"a file also removed", [](ReleaseMetadata* m) { m->removed[0].name = m->files[0].name; }},
      {"an upper-case digest", [](ReleaseMetadata* m) { m->files[0].sha256 = Hex('A', 64); }},
      {"a short MD5", [](ReleaseMetadata* m) { m->files[0].md5 = Hex('a', 31); }},
      {"a bad compressed digest",
       [](ReleaseMetadata* m) {
         m->files[0].compressed = StoredObject{1, "x"};
       }},
      {"two patches from one file",
       [](ReleaseMetadata* m) { m->files[0].patches[1].from_sha256 = Hex('e', 64); }},
      {"a patch without its MD5", [](ReleaseMetadata* m) { m->files[0].patches[0].from_md5 = ""; }},
      {"no version", [](ReleaseMetadata* m) { m->version.clear(); }},
      {"no product", [](ReleaseMetadata* m) { m->product.clear(); }},
  };
  for (const WriteCase& c : cases) {
    ReleaseMetadata metadata = Sample();
    c.change(&metadata);
    std::string bytes = "untouched";
    std::string error;
    EXPECT_FALSE(WriteReleaseMetadata(metadata, &bytes, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(bytes, "untouched") << c.what;
  }
}

struct ParseCase {
  const char* what;
  std::string bytes;
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(ReleaseMetadataTest, ReadsOnlyTheCanonicalForm) {
  const std::string& s = kSampleBytes;
  const ParseCase cases[] = {
      {"a space after a colon", Replace(s, R"("format":1)", R"("format": 1)")},
      {"a line end after the document", s + "\n"},
      {"members in another order", Replace(s, R"("product":"player-win","branch":"beta")",
                                           R"("branch":"beta","product":"player-win")")},
      {"files out of order",
       R"({"format":1,"product":"p","branch":"b","version":"1","files":[)"
       R"({"name":"b","size":0,"sha256":")" +
           Hex('3', 64) + R"(","md5":")" + Hex('4', 32) +
           R"(","access_mode":"","may_be_modified":false,"may_be_removed":false},)"
           R"({"name":"a","size":0,"sha256":")" +
           Hex('3', 64) + R"(","md5":")" + Hex('4', 32) +
           R"(","access_mode":"","may_be_modified":false,"may_be_removed":false}],"removed":[]})"},
      {"an unknown member", Replace(s, R"("format":1,)", R"("format":1,"signed":true,)")},
      {"a missing member", Replace(s, R"("version":"1.4.0",)", "")},
      {"another format", Replace(s, R"("format":1,)", R"("format":2,)")},
      {"a size that is not an integer", Replace(s, R"("size":1000,)", R"("size":1000.0,)")},
      {"a negative size", Replace(s, R"("size":1000,)", R"("size":-1,)")},
      {"a flag as a number", Replace(s, R"("may_be_modified":true)", R"("may_be_modified":1)")},
      {"an empty patch list",
       Replace(s, R"("may_be_modified":true,"may_be_removed":false})",
               R"("may_be_modified":true,"may_be_removed":false,"patches":[]})")},
      {"an escape where none is needed", Replace(s, "player-win", "player\\u002dwin")},
      {"not JSON", s.substr(0, s.size() - 1)},
      {"not an object", "[]"},
      {"an upper-case digest", Replace(s, Hex('a', 64), Hex('A', 64))},
  };
  for (const ParseCase& c : cases) {
    ReleaseMetadata metadata;
    metadata.version = "untouched";
    std::string error;
    EXPECT_FALSE(ParseReleaseMetadata(c.bytes, &metadata, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(metadata, ReleaseMetadata()) << c.what;
  }
}

}  // namespace
