// Files that come through a patch or a compressed copy, with real transfers from the test server:
// which way a file takes, what happens when the installed file changes under the patch, and what
// the update screen's meter and the log say of it.

#include <zstd.h>

#if !defined(_WIN32)
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "release/content_digests.h"
#include "tests/support/https_test_fixture.h"
#if !defined(_WIN32)
#include "tests/support/small_disk.h"
#endif
#include "tests/support/temp_folder.h"
#include "updater/tasks/check_files_task.h"
#include "updater/tasks/md5.h"
#include "updater/tasks/partial_download.h"
#include "updater/tasks/super_download_file_task.h"
#include "updater/tasks/updater_api.h"

namespace updater::tasks {
namespace {

namespace fs = boost::filesystem;

constexpr char kFile[] = "data/engine.pak";

// Bytes of a program with its data: random blocks and blocks of words, so a compressed copy is
// smaller than the file and a patch far smaller still.
std::string Content(uint32_t seed, size_t size) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    const bool text = (i >> 14) % 2 == 0;
    bytes[i] = text ? static_cast<char>('a' + generator() % 8) : static_cast<char>(generator());
  }
  return bytes;
}

// `content` as the publisher compresses it, against `prefix` when that is not empty.
std::string Compress(const std::string& content, const std::string& prefix = "") {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1);
  if (!prefix.empty())
    ZSTD_CCtx_refPrefix(context, prefix.data(), prefix.size());
  std::string frame(ZSTD_compressBound(content.size()), '\0');
  const size_t size =
      ZSTD_compress2(context, frame.data(), frame.size(), content.data(), content.size());
  ZSTD_freeCCtx(context);
  EXPECT_FALSE(ZSTD_isError(size));
  frame.resize(ZSTD_isError(size) ? 0 : size);
  return frame;
}

// Every path below `folder`, relative to it.
std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (fs::recursive_directory_iterator it(folder), end; it != end; ++it)
    names.insert(fs::relative(it->path(), folder).generic_string());
  return names;
}

std::string Md5Of(const std::string& bytes) {
  return digestToHex(md5String(bytes));
}

// The installed version, the listed one (the old with a part changed), the patch from the old to
// the new and the new one's compressed copy, as the test server gives them.
struct Versions {
  std::string old = Content(1, 1 << 20);
  std::string updated = [this] {
    std::string bytes = old;
    bytes.replace(300000, 4096, Content(2, 4096));
    return bytes;
  }();
  std::string patch = Compress(updated, old);
  std::string compressed = Compress(updated);
};

const Versions& TheVersions() {
  static const Versions versions;
  return versions;
}

// How the file came, as the task's log says: "patch", "compressed copy", "whole", or "" when it
// did not come.
std::string WayOf(LogCapture& log) {
  const std::vector<std::string> records = log.take();
  for (const std::string& record : records) {
    const std::string message = RecordMessage(record);
    for (const char* way : {"patch", "compressed copy"}) {
      if (message.rfind(std::string(kFile) + " came as a " + way + ":", 0) == 0)
        return way;
    }
    if (message.rfind(std::string(kFile) + " came whole:", 0) == 0)
      return "whole";
  }
  return "";
}

class DeltaDownloadTest : public HttpsTest {
 protected:
  void SetUp() override {
    HttpsTest::SetUp();
    api_ = std::make_unique<UpdaterApi>();
    const Versions& versions = TheVersions();
    server_->setResponse("/files/engine.pak", {200, versions.updated});
    server_->setResponse("/store/patch", {200, versions.patch});
    server_->setResponse("/store/compressed", {200, versions.compressed});
    folder_.write(kFile, versions.old);
    states::UpdateList list;
    list.files.resize(1);
    list.files[0].filename = kFile;
    list.files[0].url = server_->url("/files/engine.pak");
    list.files[0].md5 = Md5Of(versions.updated);
    list.files[0].delta = delta();
    api_->updateState().setUpdateList(list);
  }

  // Runs the file check, then the downloads it asks for, until the file is done.
  void checkAndUpdate(const std::function<void()>& betweenCheckAndDownload = nullptr) {
    CheckFilesTask check(api_.get(), folder_.path());
    ASSERT_TRUE(check.process());
    if (betweenCheckAndDownload)
      betweenCheckAndDownload();
    api_->startFileUpdates(folder_.path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!api_->updateState().getUpdateList().files.at(0).done) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the download never ended";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  void TearDown() override { api_.reset(); }

  // What the list offers of the file: its patch from the old version and, when `compressed`, its
  // compressed copy.
  states::FileDelta delta(bool compressed = true) const {
    const Versions& versions = TheVersions();
    states::FileDelta delta;
    delta.size = versions.updated.size();
    delta.sha256 = Sha256Hex(versions.updated);
    delta.patches.push_back(
        {Md5Of(versions.old),
         {server_->url("/store/patch"), versions.patch.size(), Sha256Hex(versions.patch)}});
    if (compressed) {
      delta.compressed =
          states::DeltaObject{server_->url("/store/compressed"), versions.compressed.size(),
                              Sha256Hex(versions.compressed)};
    }
    return delta;
  }

  fs::path installed() const { return folder_.path() / kFile; }

  TempFolder folder_;
  std::unique_ptr<UpdaterApi> api_;
};

#if !defined(_WIN32)
// Counts the opens of one file by anyone, this process included, from construction on (inotify).
class OpenCounter {
 public:
  explicit OpenCounter(const fs::path& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    // Closes are watched too: inotify merges an event with an unread one just like it.
    EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE), 0);
  }
  ~OpenCounter() { close(fd_); }

  int opens() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof(buffer));
      if (got <= 0)
        return opens_;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_OPEN)
          ++opens_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  const int fd_;
  int opens_ = 0;
};

struct CheckedFile {
  const char* what;
  // The installed file's content; empty for the patch's old version.
  std::string content;
  const char* way;
  // Opens of the installed file after the check.
  int opens;
};

void PrintTo(const CheckedFile& file, std::ostream* out) {
  *out << file.what;
}

class CheckedFileTest : public DeltaDownloadTest,
                        public testing::WithParamInterface<CheckedFile> {};

// The check has read and hashed every installed file: the download chooses the patch by what it
// found, and opens the installed file again only to take the patch's reference.
TEST_P(CheckedFileTest, TheDownloadOpensTheInstalledFileOnlyForThePatchsReference) {
  const CheckedFile& installed = GetParam();
  if (!installed.content.empty())
    folder_.write(kFile, installed.content);
  log_.take();
  std::optional<OpenCounter> counter;
  checkAndUpdate([&] { counter.emplace(this->installed()); });
  EXPECT_EQ(ReadFileText(this->installed()), TheVersions().updated);
  EXPECT_EQ(WayOf(log_), installed.way);
  EXPECT_EQ(counter->opens(), installed.opens);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    CheckedFileTest,
    testing::Values(CheckedFile{"ThePatchsOldVersion", "", "patch", 1},
                    CheckedFile{"ChangedByItsUser", "the user's own bytes", "compressed copy", 0}),
    [](const testing::TestParamInfo<CheckedFile>& info) { return info.param.what; });

// A disk with room for the objects but not for what they decode to.
struct FullDisk {
  const char* what;
  const char* size;
  // The installed file's content; empty for the patch's old version.
  std::string content;
  // Whether the file comes in the end (the file itself has room where the decoding had none).
  bool comes;
  // The ways that fail for want of room, in order.
  std::vector<std::string> failed;
};

void PrintTo(const FullDisk& disk, std::ostream* out) {
  *out << disk.what;
}

class FullDiskTest : public DeltaDownloadTest, public testing::WithParamInterface<FullDisk> {};

// Decoding writes the file through a mapping: a disk that fills up meanwhile is a failure of the
// way, which the next way follows, never the end of the process (a write into a mapped page that
// finds no room raises SIGBUS).
TEST_P(FullDiskTest, AWayWithoutRoomToDecodeFailsAndTheNextIsTaken) {
  const FullDisk& disk = GetParam();
  const Versions& versions = TheVersions();
  fs::remove(installed());
  SmallDisk small(installed().parent_path(), disk.size);
  if (!small.mounted())
    GTEST_SKIP() << "cannot mount a tmpfs (it needs root): " << small.error();
  const std::string content = disk.content.empty() ? versions.old : disk.content;
  folder_.write(kFile, content);
  log_.take();
  CheckFilesTask check(api_.get(), folder_.path());
  ASSERT_TRUE(check.process());
  const states::FileListSnapshot list = api_->updateState().getFileListSnapshot();
  SuperDownloadFileTask task(api_.get(), server_->url("/files/engine.pak"), folder_.path(), kFile,
                             Md5Of(versions.updated), false, "", delta(), list.patchFromMd5(0));
  EXPECT_EQ(task.process(), disk.comes);

  std::vector<std::string> failed;
  for (const std::string& message : log_.messagesOf("SuperDownloadFileTask::applyObject")) {
    for (const char* way : {"patch", "compressed copy"}) {
      if (message.rfind(std::string(kFile) + ": the " + way + " ", 0) == 0)
        failed.push_back(way);
    }
  }
  EXPECT_EQ(failed, disk.failed);
  EXPECT_EQ(ReadFileText(installed()), disk.comes ? versions.updated : content);
  EXPECT_EQ(Listing(installed().parent_path()), std::set<std::string>{"engine.pak"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    FullDiskTest,
    testing::Values(
        // 1 MiB: the compressed copy (768 KiB) fits beside the user's file; what it decodes to
        // does not, nor does the file itself.
        FullDisk{"RoomForTheCompressedCopyOnly",
                 "1m",
                 "the user's own bytes",
                 false,
                 {"compressed copy"}},
        // 2.5 MiB: the old file, its copy and the patch fit; the old file, an object and what it
        // decodes to do not; the old file and the new one do.
        FullDisk{"RoomForTheFileButNotToDecode", "2560k", "", true, {"patch", "compressed copy"}}),
    [](const testing::TestParamInfo<FullDisk>& info) { return info.param.what; });
#endif

// What the update screen's meter says when the transfer of one of the file's ways is asked for: the
// bytes fetched, and what is left to fetch.
struct MeterAtRequest {
  std::string path;
  uint64_t fetched;
  uint64_t left;
};

struct MeterCase {
  const char* what;
  // The installed file's content; empty for the patch's old version.
  std::string content;
  // Makes the store's patch or compressed copy unusable.
  bool spoilPatch;
  bool spoilCompressed;
  // The paths asked for, in order; each must find left to fetch at its own size.
  std::vector<std::string> requests;
};

void PrintTo(const MeterCase& meterCase, std::ostream* out) {
  *out << meterCase.what;
}

class MeterTest : public DeltaDownloadTest, public testing::WithParamInterface<MeterCase> {
 protected:
  // Serves `body` at `path`, noting the meter's figures when the request arrives.
  void serveNoting(const std::string& path, const std::string& body, unsigned status = 200) {
    TestResponse response{status, body};
    response.onRequest = [this, path] {
      const states::DownloadMeter::Totals totals = api_->downloadMeter().totals();
      std::lock_guard<std::mutex> lock(mutex_);
      if (!totals.toFetch)
        ADD_FAILURE() << "nothing known to fetch when " << path << " is asked for";
      seen_.push_back({path, totals.fetched, totals.toFetch.value_or(0) - totals.fetched});
    };
    server_->setResponse(path, response);
  }
  std::vector<MeterAtRequest> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::vector<MeterAtRequest> seen_;
};

// "To fetch" is the size of the way the file comes by, and grows by the next way's size when a way
// fails: the bytes left to fetch when a way's transfer is asked for are that way's own.
TEST_P(MeterTest, WhatIsLeftToFetchIsTheWayTaken) {
  const MeterCase& meterCase = GetParam();
  const Versions& versions = TheVersions();
  std::string spoiled = versions.patch;
  spoiled[spoiled.size() / 2] ^= 0x5a;
  serveNoting("/store/patch", meterCase.spoilPatch ? spoiled : versions.patch);
  std::string spoiledCompressed = versions.compressed;
  spoiledCompressed[spoiledCompressed.size() / 2] ^= 0x5a;
  serveNoting("/store/compressed",
              meterCase.spoilCompressed ? spoiledCompressed : versions.compressed);
  serveNoting("/files/engine.pak", versions.updated);
  const std::map<std::string, uint64_t> sizes = {{"/store/patch", versions.patch.size()},
                                                 {"/store/compressed", versions.compressed.size()},
                                                 {"/files/engine.pak", versions.updated.size()}};
  if (!meterCase.content.empty())
    folder_.write(kFile, meterCase.content);

  checkAndUpdate();

  EXPECT_EQ(ReadFileText(installed()), versions.updated);
  const std::vector<MeterAtRequest> seen = this->seen();
  ASSERT_EQ(seen.size(), meterCase.requests.size());
  uint64_t fetched = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(seen[i].path);
    EXPECT_EQ(seen[i].path, meterCase.requests[i]);
    EXPECT_EQ(seen[i].fetched, fetched);
    EXPECT_EQ(seen[i].left, sizes.at(seen[i].path));
    fetched += sizes.at(seen[i].path);
  }
  const states::DownloadMeter::Totals totals = api_->downloadMeter().totals();
  EXPECT_EQ(totals.fetched, fetched);
  EXPECT_EQ(totals.toFetch, fetched);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    MeterTest,
    testing::Values(MeterCase{"ThroughThePatch", "", false, false, {"/store/patch"}},
                    MeterCase{"ThroughTheCompressedCopy",
                              "the user's own bytes",
                              false,
                              false,
                              {"/store/compressed"}},
                    MeterCase{"ABadPatchThenTheCompressedCopy",
                              "",
                              true,
                              false,
                              {"/store/patch", "/store/compressed"}},
                    MeterCase{"BothBadThenTheFileItself",
                              "",
                              true,
                              true,
                              {"/store/patch", "/store/compressed", "/files/engine.pak"}}),
    [](const testing::TestParamInfo<MeterCase>& info) { return info.param.what; });

// A part of the file itself that an earlier run left beside it, holding the file's whole size.
struct LeftPart {
  const char* what;
  std::string content;
  const char* way;
  // Body bytes of the whole file the server sends.
  uint64_t wholeBytes;
};

void PrintTo(const LeftPart& part, std::ostream* out) {
  *out << part.what;
}

class LeftPartTest : public DeltaDownloadTest, public testing::WithParamInterface<LeftPart> {};

// A run killed while a patch was decoded leaves the file's partial file at its full size, written
// in part: no beginning of the file to continue. The next run takes the patch again; a part that
// is the whole file (a run that ended before the rename) is taken as it is.
TEST_P(LeftPartTest, AFullSizedPartIsTakenWhenItIsTheFileAndPatchedOverWhenNot) {
  const LeftPart& part = GetParam();
  const Versions& versions = TheVersions();
  const fs::path partial = folder_.write(fs::path(kFile).parent_path().string() + "/" +
                                             PartialFileName(Md5Of(versions.updated), kFile),
                                         part.content);
  log_.take();
  checkAndUpdate();
  EXPECT_EQ(ReadFileText(installed()), versions.updated);
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_EQ(WayOf(log_), part.way);
  EXPECT_EQ(server_->bodyBytesSent("/files/engine.pak"), part.wholeBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    LeftPartTest,
    testing::Values(
        // fillInPlace sizes the file first and writes it through a mapping: the rest reads as
        // zeros.
        LeftPart{"WhatADecodeCutShortLeft",
                 TheVersions().updated.substr(0, 1000) +
                     std::string(TheVersions().updated.size() - 1000, '\0'),
                 "patch", 0},
        LeftPart{"TheWholeFileLeftBeforeItsRename", TheVersions().updated, "whole", 0}),
    [](const testing::TestParamInfo<LeftPart>& info) { return info.param.what; });

// Changes the installed file at a known point of the patch's way: before its reference is taken
// (after the check read it), or once it is taken and before it is decoded against.
class ChangingReferenceTask : public SuperDownloadFileTask {
 public:
  ChangingReferenceTask(UpdaterApi* api,
                        const std::string& url,
                        const fs::path& install,
                        const std::string& md5,
                        const states::FileDelta& delta,
                        std::function<void(const fs::path&)> before,
                        std::function<void(const fs::path&)> after)
      : SuperDownloadFileTask(api, url, install, kFile, md5, false, "", delta),
        before_(std::move(before)),
        after_(std::move(after)) {}

 protected:
  bool takeReference(const fs::path& reference,
                     platform::FileMapping* prefix,
                     std::string* why) override {
    if (before_)
      before_(reference);
    const bool taken = SuperDownloadFileTask::takeReference(reference, prefix, why);
    if (after_)
      after_(reference);
    return taken;
  }

 private:
  const std::function<void(const fs::path&)> before_;
  const std::function<void(const fs::path&)> after_;
};

void CutShort(const fs::path& path) {
  // Windows refuses to shorten a file that is mapped (ERROR_USER_MAPPED_FILE): the error is the
  // point there, not a failure of the test.
  boost::system::error_code error;
  fs::resize_file(path, fs::file_size(path) / 2, error);
}

void Empty(const fs::path& path) {
  boost::system::error_code error;
  fs::resize_file(path, 0, error);
}

void Rewrite(const fs::path& path) {
  std::fstream file(path.string(), std::ios::in | std::ios::out | std::ios::binary);
  const std::string other = Content(9, 1 << 20);
  file.write(other.data(), static_cast<std::streamsize>(other.size()));
}

struct ReferenceChange {
  const char* what;
  std::function<void(const fs::path&)> before;
  std::function<void(const fs::path&)> after;
  bool compressedListed;
  // The way the file must come; on Windows, where the reference is the installed file itself,
  // `windowsWay` when it is set.
  const char* way;
  const char* windowsWay = nullptr;
};

void PrintTo(const ReferenceChange& change, std::ostream* out) {
  *out << change.what;
}

class ReferenceChangeTest : public DeltaDownloadTest,
                            public testing::WithParamInterface<ReferenceChange> {};

// However the installed file changes while the patch is applied, the process goes on and the file
// ends in its listed version: through the patch when the reference was taken before the change,
// else through the next way.
TEST_P(ReferenceChangeTest, TheFileComesWholeAndTheProcessGoesOn) {
  const ReferenceChange& change = GetParam();
  const Versions& versions = TheVersions();
  auto task = std::make_shared<ChangingReferenceTask>(
      api_.get(), server_->url("/files/engine.pak"), folder_.path(), Md5Of(versions.updated),
      delta(change.compressedListed), change.before, change.after);
  log_.take();
  ASSERT_TRUE(task->process());
  EXPECT_EQ(ReadFileText(installed()), versions.updated);
  // The copy the patch was decoded against went with it, as did every object.
  EXPECT_EQ(Listing(folder_.path()), (std::set<std::string>{"data", kFile}));
#if defined(_WIN32)
  EXPECT_EQ(WayOf(log_), change.windowsWay ? change.windowsWay : change.way);
#else
  EXPECT_EQ(WayOf(log_), change.way);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    ReferenceChangeTest,
    testing::Values(
        ReferenceChange{"CutShortWhileApplied", nullptr, CutShort, true, "patch"},
        ReferenceChange{"EmptiedWhileApplied", nullptr, Empty, true, "patch"},
        // A write into the mapped file itself is what the decoder reads on Windows.
        ReferenceChange{"RewrittenWhileApplied", nullptr, Rewrite, true, "patch",
                        "compressed copy"},
        ReferenceChange{"CutShortBeforeTaken", CutShort, nullptr, true, "compressed copy"},
        ReferenceChange{"RewrittenBeforeTaken", Rewrite, nullptr, true, "compressed copy"},
        ReferenceChange{"CutShortBeforeTakenWithoutACompressedCopy", CutShort, nullptr, false,
                        "whole"}),
    [](const testing::TestParamInfo<ReferenceChange>& info) { return info.param.what; });

}  // namespace
}  // namespace updater::tasks
