// Updates through patches and compressed copies: releases published with the real publish command
// into the reference service's store, and the real updater run over an install of an earlier
// version, its files coming from the service itself or from nginx serving the store (Linux).

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <boost/filesystem/operations.hpp>

#include "tests/headless/headless_fixture.h"
#include "tests/support/delaying_tcp_proxy.h"
#include "tests/support/generated_bytes.h"
#include "tests/support/temp_folder.h"
#if defined(_WIN32)
#include "tests/support/host_shell_win.h"
#else
#include "tests/support/nginx_server.h"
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

// Version `version` of the release: each version changes a few KiB of both files.
std::map<std::string, std::string> Release(int version) {
  std::string text = Words(1, 2 << 20);
  // Bytes that do not compress: the file gets no compressed copy, only patches.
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

// Where the launcher's files come from. The lists always come from the service.
enum class FilesFrom { kService, kNginx };

std::string NameOf(FilesFrom from) {
  return from == FilesFrom::kService ? "Service" : "Nginx";
}

void PrintTo(FilesFrom from, std::ostream* out) {
  *out << NameOf(from);
}

// The servers every case has: the fixture's service, publishing into its releases folder; the
// files' server (that service, or nginx over its store); a gate in front of the files' server,
// which holds each new connection while holdFiles_ is set; and the service the launcher asks,
// over the same releases, whose file lists name the gate.
class DeltaUpdateTest : public HeadlessUpdateTest {
 protected:
  void SetUp() override { startReferenceService(); }

  void serveFiles(FilesFrom from) {
    uint16_t port = service().port();
    if (from == FilesFrom::kNginx) {
#if defined(_WIN32)
      GTEST_SKIP() << "nginx serves the store in the Linux tests only";
#else
      if (!fs::exists(NginxServer::kProgram)) {
        GTEST_SKIP() << "no " << NginxServer::kProgram
                     << " (scripts/install-deps installs nginx-light)";
      }
      const TestCertificates& certificates = SharedTestCertificates();
      std::string error;
      nginx_ = NginxServer::OnTlsPort((root() / "nginx").string(), releasesRoot(),
                                      certificates.cert, certificates.key, &error);
      ASSERT_TRUE(nginx_) << error;
      port = nginx_->port();
#endif
    }
    gate_ = std::make_unique<DelayingTcpProxy>(port, DelayingTcpProxy::Mode::kForward,
                                               std::chrono::milliseconds(0),
                                               [this] { return !holdFiles_.load(); });
    lister_ =
        makeService([this](ServiceConfig* config) { config->files_url = gate_->url("/files"); });
    ASSERT_TRUE(lister_);
    serviceUrl_ = "https://127.0.0.1:" + std::to_string(lister_->port());
    updateServerUrl_ = serviceUrl_;
  }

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

#if !defined(_WIN32)
  std::unique_ptr<NginxServer> nginx_;
#endif
  std::atomic<bool> holdFiles_{false};
  std::unique_ptr<DelayingTcpProxy> gate_;
  std::unique_ptr<TestUpdateService> lister_;
};

class DeltaWayTest : public DeltaUpdateTest, public testing::WithParamInterface<FilesFrom> {
 protected:
  void SetUp() override {
    DeltaUpdateTest::SetUp();
    if (!HasFatalFailure())
      serveFiles(GetParam());
  }
};

TEST_P(DeltaWayTest, EachFileTakesTheCheapestWayToItsVersion) {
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

class DeltaFallbackTest : public DeltaUpdateTest,
                          public testing::WithParamInterface<std::tuple<BadPatch, FilesFrom>> {
 protected:
  void SetUp() override {
    DeltaUpdateTest::SetUp();
    if (!HasFatalFailure())
      serveFiles(std::get<1>(GetParam()));
  }
};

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
  const BadPatch& bad = std::get<0>(GetParam());
  bad.spoil(object, storeObject(compressed));

  const HeadlessRun result = run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.loggedCount(std::string(kText) + ": the patch "), 1u);
  EXPECT_TRUE(result.logged(bad.reason));
  EXPECT_EQ(WayOf(result, kText), "compressed copy");
  EXPECT_EQ(WayOf(result, kLibrary), "patch");
  expectVersion(2);
}

#if defined(_WIN32)
const auto kFilesFrom = testing::Values(FilesFrom::kService);
#else
const auto kFilesFrom = testing::Values(FilesFrom::kService, FilesFrom::kNginx);
#endif

INSTANTIATE_TEST_SUITE_P(Files,
                         DeltaWayTest,
                         kFilesFrom,
                         [](const testing::TestParamInfo<FilesFrom>& info) {
                           return NameOf(info.param);
                         });

INSTANTIATE_TEST_SUITE_P(
    Cases,
    DeltaFallbackTest,
    testing::Combine(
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
        kFilesFrom),
    [](const testing::TestParamInfo<std::tuple<BadPatch, FilesFrom>>& info) {
      std::string name;
      for (const char c : std::string(std::get<0>(info.param).what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name + "_" + NameOf(std::get<1>(info.param));
    });

TEST_P(DeltaWayTest, APatchCutShortIsContinuedWhereItStopped) {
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

// The branch moves on while a run fetches the files of the list it holds: that run still gets
// them (the store keeps the objects of the releases before) and installs what it listed; the next
// run updates to the new release.
TEST_P(DeltaWayTest, ABranchSwitchedMidDownloadLeavesTheRunOnTheReleaseItListed) {
  publish(1);
  ASSERT_EQ(run().exitCode, 0);
  publish(2);
  // The run's first connection for a file waits at the gate while version 3 is published.
  const int connectionsBefore = gate_->acceptedConnections();
  holdFiles_ = true;
  bool switched = false;
  killWhen_ = [&] {
    if (!switched && gate_->acceptedConnections() > connectionsBefore) {
      publish(3);
      switched = true;
      holdFiles_ = false;
    }
    return false;
  };
  const HeadlessRun during = run();
  killWhen_ = nullptr;
  holdFiles_ = false;
  ASSERT_TRUE(switched) << "the run asked for no file";
  EXPECT_EQ(during.exitCode, 0);
  EXPECT_EQ(WayOf(during, kText), "patch");
  EXPECT_EQ(WayOf(during, kLibrary), "patch");
  expectVersion(2);

  const HeadlessRun next = run();
  EXPECT_EQ(next.exitCode, 0);
  EXPECT_EQ(WayOf(next, kText), "patch");
  EXPECT_EQ(WayOf(next, kLibrary), "patch");
  expectVersion(3);
}

}  // namespace
