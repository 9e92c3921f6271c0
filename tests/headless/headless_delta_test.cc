// Updates through patches and compressed copies: releases published with the real publish command
// into the reference service's store, and the real updater run over an install of an earlier
// version.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <boost/filesystem/operations.hpp>

#include "tests/headless/headless_fixture.h"
#include "tests/support/temp_folder.h"
#if defined(_WIN32)
#include "tests/support/host_shell_win.h"
#endif

namespace {

namespace fs = boost::filesystem;

constexpr char kText[] = "assets/data.txt";
constexpr char kLibrary[] = "lib/engine.so";

// Text of words drawn from a small vocabulary: it compresses well, so it gets a compressed copy.
std::string Words(uint32_t seed, size_t size) {
  static const char* const kVocabulary[] = {"alpha", "beta",  "gamma", "delta", "river", "stone",
                                            "cloud", "frame", "pixel", "audio", "codec", "queue",
                                            "north", "south", "ember", "glass"};
  std::mt19937 generator(seed);
  std::string text;
  while (text.size() < size) {
    text += kVocabulary[generator() % 16];
    text += generator() % 9 == 0 ? '\n' : ' ';
  }
  text.resize(size);
  return text;
}

// Bytes that do not compress: the file gets no compressed copy, only patches.
std::string RandomBytes(uint32_t seed, size_t size) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes)
    byte = static_cast<char>(generator());
  return bytes;
}

// Version `version` of the release: each version changes a few KiB of both files.
std::map<std::string, std::string> Release(int version) {
  std::string text = Words(1, 2 << 20);
  std::string library = RandomBytes(2, 1 << 20);
  for (int v = 2; v <= version; ++v) {
    const size_t at = static_cast<size_t>(v) * 150000;
    text.replace(at, 3000, Words(100 + static_cast<uint32_t>(v), 3000));
    library.replace(at / 2, 2000, RandomBytes(200 + static_cast<uint32_t>(v), 2000));
  }
  return {{kPlayerName, PlayerProgram()}, {kText, text}, {kLibrary, library}};
}

// The number that follows `prefix` in the first log record holding it; -1 when there is none.
int64_t LoggedNumber(const HeadlessRun& run, const std::string& prefix) {
  for (const std::string& record : run.log) {
    const size_t at = record.find(prefix);
    if (at != std::string::npos)
      return std::strtoll(record.c_str() + at + prefix.size(), nullptr, 10);
  }
  return -1;
}

// How a file came, as the log says: "patch", "compressed copy" or "whole".
std::string WayOf(const HeadlessRun& run, const std::string& file) {
  for (const char* way : {"patch", "compressed copy"}) {
    if (run.logged(file + " came as a " + std::string(way) + ":"))
      return way;
  }
  return run.logged(file + " came whole:") ? "whole" : "";
}

class DeltaUpdateTest : public HeadlessUpdateTest {
 protected:
  void SetUp() override { startReferenceService(); }

  // Publishes version `version` of the release with the publish command (on the host under Wine,
  // like the service).
  void publish(int version) {
    const fs::path folder = root() / ("publish-" + std::to_string(version));
    for (const auto& [name, content] : Release(version))
      WriteFile(folder / name, content, name == kPlayerName);
    WriteFile(folder / "release.json",
              "{\"version\":\"" + std::to_string(version) + ".0\"," + kPlayerAccessModes + "}");
    const std::string options =
        " --product player-win --branch release --level 3 --patch-level 3"
        " --jobs 2 >/dev/null";
#if defined(_WIN32)
    const std::string command = ShellQuoted(CORVANTA_HOST_SERVICE) + " publish --releases " +
                                ShellQuoted(HostPathOf(releasesRoot())) + " --from " +
                                ShellQuoted(HostPathOf(folder)) + options;
    ASSERT_EQ(RunHostShell(command, 300), 0) << command;
#else
    const std::string command = std::string("'") + CORVANTA_SERVICE_BINARY +
                                "' publish --releases '" + releasesRoot() + "' --from '" +
                                folder.string() + "'" + options;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
#endif
  }

  // The record of `file` in the list the service answers now.
  struct Listed {
    std::string url;
    uint64_t size = 0;
    std::string sha256;
  };
  Listed listedPatch(const std::string& file) {
    const HttpAnswer answer =
        CurlGet(url("/updater/check_update.json?product=player-win&version=0&branch=release"));
    rapidjson::Document document;
    document.Parse(answer.body.c_str());
    EXPECT_FALSE(document.HasParseError());
    for (const auto& record : document["response"]["files"].GetArray()) {
      if (record["filename"].GetString() != file || !record.HasMember("patches"))
        continue;
      const auto& patch = record["patches"][0];
      return {patch["url"].GetString(), patch["size"].GetUint64(), patch["sha256"].GetString()};
    }
    ADD_FAILURE() << "no patch listed for " << file;
    return {};
  }
  fs::path storeObject(const std::string& sha256) const {
    return fs::path(releasesRoot()) / ".store" / "objects" / sha256.substr(0, 2) / sha256;
  }

  void expectVersion(int version) {
    std::set<std::string> names;
    for (const auto& [name, content] : Release(version)) {
      names.insert(name);
      EXPECT_EQ(ReadFileText(userFolder() / name), content) << name << " of version " << version;
    }
    expectInstalledExactly(userFolder(), names);
  }
};

TEST_F(DeltaUpdateTest, EachFileTakesTheCheapestWayToItsVersion) {
  const auto copy = [](const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
  };
  struct Step {
    const char* what;
    int publish;             // the version published before the run, 0: none
    bool installVersion1;    // the run starts from the saved install of version 1
    bool changeTextLocally;  // the text is edited by the user before the run
    const char* textWay;     // how the text must come
    const char* libraryWay;  // how the library must come
    int expected;
  };
  const std::vector<Step> steps = {
      {"a fresh install of version 1", 1, false, false, "compressed copy", "whole", 1},
      {"version 1 to 2", 2, false, false, "patch", "patch", 2},
      {"version 2 to 3", 3, false, false, "patch", "patch", 3},
      {"version 1 to 3", 0, true, false, "patch", "patch", 3},
      {"version 1 to 3 with the text changed locally", 0, true, true, "compressed copy", "patch",
       3},
  };
  const fs::path saved = root() / "install-1";
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.publish > 0)
      publish(step.publish);
    if (step.installVersion1)
      copy(saved, userFolder());
    if (step.changeTextLocally)
      WriteFile(userFolder() / kText, "the user's own text");
    const HeadlessRun result = run();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(WayOf(result, kText), step.textWay);
    EXPECT_EQ(WayOf(result, kLibrary), step.libraryWay);
    EXPECT_FALSE(result.logged("cannot be used"));
    expectVersion(step.expected);
    if (std::string(step.textWay) == "patch") {
      // A patch is a small part of the file it makes.
      const int64_t received = LoggedNumber(result, std::string(kText) + " came as a patch: ");
      EXPECT_GT(received, 0);
      EXPECT_LT(received, (2 << 20) / 50);
    }
    if (step.expected == 1)
      copy(userFolder(), saved);
  }
}

// A patch that the store cannot give as listed: the file comes the next way, in the same run.
struct BadPatch {
  const char* what;
  // Makes the patch object at `path` unusable; `compressed` is the text's compressed copy.
  std::function<void(const fs::path& path, const fs::path& compressed)> spoil;
  const char* reason;
};

void PrintTo(const BadPatch& patch, std::ostream* out) {
  *out << patch.what;
}

class DeltaFallbackTest : public DeltaUpdateTest, public testing::WithParamInterface<BadPatch> {};

TEST_P(DeltaFallbackTest, ABadPatchFallsBackToTheCompressedCopy) {
  publish(1);
  ASSERT_EQ(run().exitCode, 0);
  publish(2);
  const Listed patch = listedPatch(kText);
  const HttpAnswer list =
      CurlGet(url("/updater/check_update.json?product=player-win&version=0&branch=release"));
  rapidjson::Document document;
  document.Parse(list.body.c_str());
  std::string compressed;
  for (const auto& record : document["response"]["files"].GetArray()) {
    if (record["filename"].GetString() == std::string(kText))
      compressed = record["compressed"]["sha256"].GetString();
  }
  ASSERT_FALSE(compressed.empty());
  const fs::path object = storeObject(patch.sha256);
  fs::permissions(object, fs::perms::owner_read | fs::perms::owner_write);
  GetParam().spoil(object, storeObject(compressed));

  const HeadlessRun result = run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.loggedCount(std::string(kText) + ": the patch "), 1u);
  EXPECT_TRUE(result.logged(GetParam().reason));
  EXPECT_EQ(WayOf(result, kText), "compressed copy");
  EXPECT_EQ(WayOf(result, kLibrary), "patch");
  expectVersion(2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    DeltaFallbackTest,
    testing::Values(BadPatch{"missing",
                             [](const fs::path& path, const fs::path&) { fs::remove(path); },
                             "HTTP status 404"},
                    BadPatch{"truncated",
                             [](const fs::path& path, const fs::path&) {
                               fs::resize_file(path, fs::file_size(path) / 2);
                             },
                             "bytes, not the listed"},
                    BadPatch{"corrupt",
                             [](const fs::path& path, const fs::path&) {
                               std::string bytes = ReadFileText(path);
                               bytes[bytes.size() / 2] ^= 0x5a;
                               WriteFile(path, bytes);
                             },
                             "its SHA-256 is not the listed one"},
                    BadPatch{"another object, of another digest",
                             [](const fs::path& path, const fs::path& compressed) {
                               const std::string other = ReadFileText(compressed);
                               WriteFile(path, other.substr(0, fs::file_size(path)));
                             },
                             "its SHA-256 is not the listed one"}),
    [](const testing::TestParamInfo<BadPatch>& info) {
      std::string name;
      for (const char c : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(DeltaUpdateTest, APatchCutShortIsContinuedWhereItStopped) {
  publish(1);
  ASSERT_EQ(run().exitCode, 0);
  publish(2);
  const Listed patch = listedPatch(kText);
  ASSERT_GT(patch.size, 16u);
  // What a run killed in the middle of the patch left: its first half, under its own name.
  const std::string bytes = ReadFileText(storeObject(patch.sha256));
  const uint64_t half = patch.size / 2;
  const fs::path partial =
      userFolder() / "assets" /
      (".corvanta-download-" + patch.sha256 + "-" + Md5sumOfText(kText).substr(0, 16));
  WriteFile(partial, bytes.substr(0, half));

  const HeadlessRun result = run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(WayOf(result, kText), "patch");
  EXPECT_EQ(LoggedNumber(result, std::string(kText) + " came as a patch: "),
            static_cast<int64_t>(patch.size - half));
  EXPECT_FALSE(fs::exists(partial));
  expectVersion(2);
}

}  // namespace
