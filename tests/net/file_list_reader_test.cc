#include "net/file_list_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

using updater::states::PackedFileList;
using updater::states::UpdateFileRecord;

constexpr char kMd5[] = "0123456789abcdef0123456789abcdef";

// A file list of `count` files as the service writes it, every tenth with a compressed copy and a
// patch, and the text after the document's end that a parse ignores.
std::string ListOf(size_t count) {
  const std::string sha(64, 'e');
  std::string text = R"({"status":1,"response":{"update_required":true,"files":[)";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0)
      text += ",";
    const std::string name = "data/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".bin";
    text += R"({"filename":")" + name + R"(","url":"https://cdn.example/objects/)" +
            std::to_string(i) + R"(","md5":")" + kMd5 + R"(","access_mode":"0644",)" +
            R"("may_be_modified":false,"may_be_removed":)" + (i % 2 ? "true" : "false") +
            R"(,"should_be_removed":false,"size":)" + std::to_string(64 + i);
    if (i % 10 == 0) {
      text += R"(,"sha256":")" + sha + R"(","compressed":{"url":"https://cdn.example/c)" +
              std::to_string(i) + R"(","size":30,"sha256":")" + sha +
              R"("},"patches":[{"from_md5":")" + kMd5 +
              R"(","url":"https://cdn.example/p","size":9,"sha256":")" + sha + R"("}])";
    }
    text += "}";
  }
  return text + "]}}" + std::string(1, '\0') + "not JSON";
}

struct Outcome {
  bool refused = false;
  bool parsed = false;
  bool usable = false;
  std::vector<UpdateFileRecord> files;
};

// Where a reader's parse runs: on another thread, as the launcher's pool runs it on its other
// worker; nowhere, the runner giving it up at once (a stopped pool) or from another thread while
// the transfer waits for it (a pool stopping meanwhile); or, with no runner, by finish.
enum class ParseOn { kAnotherThread, kGivenUp, kGivenUpMeanwhile, kFinish };

class TestRunner {
 public:
  explicit TestRunner(ParseOn on) : on_(on) {}
  ~TestRunner() {
    if (thread_.joinable())
      thread_.join();
  }

  FileListReader::ParseRunner runner() {
    if (on_ == ParseOn::kFinish)
      return {};
    return [this](std::function<void()> parse, std::function<void()> abandon) {
      if (on_ == ParseOn::kAnotherThread)
        thread_ = std::thread(std::move(parse));
      else if (on_ == ParseOn::kGivenUpMeanwhile)
        thread_ = std::thread(std::move(abandon));
      else
        abandon();
    };
  }

 private:
  const ParseOn on_;
  std::thread thread_;
};

// Gives `body` to a reader `piece` bytes at a time, as a transfer would, until it refuses it.
Outcome Read(const std::string& body,
             size_t piece,
             FileListCaps caps = FileListCaps(),
             ParseOn on = ParseOn::kAnotherThread) {
  // Made first, so that its thread is joined after the reader has gone.
  TestRunner runner(on);
  FileListReader reader(caps, runner.runner());
  Outcome outcome;
  EXPECT_TRUE(reader.begin(0));
  for (size_t at = 0; at < body.size() && !outcome.refused; at += piece) {
    const size_t size = std::min(piece, body.size() - at);
    outcome.refused = !reader.write(reinterpret_cast<const uint8_t*>(body.data()) + at, size);
  }
  reader.finish();
  outcome.parsed = reader.parsed();
  outcome.usable = reader.parsed() && reader.hasFiles() && reader.filesUsable();
  const auto files = reader.takeFiles();
  for (size_t i = 0; i < files->size(); ++i)
    outcome.files.push_back(files->record(i));
  return outcome;
}

bool SameFile(const UpdateFileRecord& a, const UpdateFileRecord& b) {
  return a.filename == b.filename && a.url == b.url && a.md5 == b.md5 &&
         a.accessMode == b.accessMode && a.mayBeModified == b.mayBeModified &&
         a.mayBeRemoved == b.mayBeRemoved && a.shouldBeRemoved == b.shouldBeRemoved &&
         a.delta == b.delta;
}

// Where the body is cut into pieces must not matter: tokens split between writes, and between
// the blocks the parse takes (the list is larger than one), read as whole ones.
TEST(FileListReaderTest, TheSameListInAnyPiecesGivesTheSameFiles) {
  constexpr size_t kFiles = 4000;
  const std::string body = ListOf(kFiles);
  ASSERT_GT(body.size(), 2u * (256 << 10));
  const Outcome whole = Read(body, body.size());
  ASSERT_TRUE(whole.usable);
  ASSERT_EQ(whole.files.size(), kFiles);
  EXPECT_EQ(whole.files[17].filename, "data/d0/f17.bin");
  EXPECT_EQ(whole.files[17].url, "https://cdn.example/objects/17");
  EXPECT_EQ(whole.files[17].delta.size, 81u);
  EXPECT_TRUE(whole.files[17].mayBeRemoved);
  EXPECT_FALSE(whole.files[18].mayBeRemoved);
  ASSERT_TRUE(whole.files[3990].delta.compressed);
  EXPECT_EQ(whole.files[3990].delta.compressed->url, "https://cdn.example/c3990");
  ASSERT_EQ(whole.files[3990].delta.patches.size(), 1u);
  EXPECT_EQ(whole.files[3990].delta.patches[0].fromMd5, kMd5);

  for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{300000}}) {
    SCOPED_TRACE(piece);
    const Outcome pieces = Read(body, piece);
    EXPECT_FALSE(pieces.refused);
    ASSERT_TRUE(pieces.usable);
    ASSERT_EQ(pieces.files.size(), kFiles);
    for (size_t i = 0; i < kFiles; ++i)
      ASSERT_TRUE(SameFile(pieces.files[i], whole.files[i])) << i;
  }
}

// Wherever the parse runs, and whether its runner gives it up before or while the body comes, the
// reader gives the same list.
TEST(FileListReaderTest, TheSameListWhereverTheParseRuns) {
  const std::string body = ListOf(4000);
  const Outcome expected = Read(body, 4096, {}, ParseOn::kAnotherThread);
  ASSERT_TRUE(expected.usable);
  for (const ParseOn on : {ParseOn::kGivenUp, ParseOn::kGivenUpMeanwhile, ParseOn::kFinish}) {
    SCOPED_TRACE(static_cast<int>(on));
    const Outcome outcome = Read(body, 4096, {}, on);
    EXPECT_FALSE(outcome.refused);
    ASSERT_TRUE(outcome.usable);
    ASSERT_EQ(outcome.files.size(), expected.files.size());
    for (size_t i = 0; i < expected.files.size(); ++i)
      ASSERT_TRUE(SameFile(outcome.files[i], expected.files[i])) << i;
    // A body that cannot be parsed is read whole when the parse only begins at its end, and is no
    // list either.
    const Outcome bad = Read("<html>" + std::string(1 << 20, 'x'), 16 << 10, {}, on);
    EXPECT_FALSE(bad.refused);
    EXPECT_FALSE(bad.parsed);
    EXPECT_TRUE(bad.files.empty());
  }
}

// What the reader holds is bounded however long the body; past a cap it refuses the rest, and a
// body it cannot parse is not read on either. The bodies refused are at least three blocks long:
// the parse may stop after the second has been handed over, and the third then finds it stopped.
TEST(FileListReaderTest, ABodyPastACapOrThatCannotBeParsedIsRefused) {
  const std::string bigString =
      R"({"status":1,"response":{"files":[],"x":")" + std::string(1 << 20, 'a') + R"("}})";
  struct Case {
    const char* name;
    std::string body;
    FileListCaps caps;
    bool refused;
    bool parsed;
    // The start of the error record, when one is expected.
    std::string record;
  };
  const std::vector<Case> cases = {
      {"within the caps", ListOf(2000), {}, false, true, ""},
      {"packed list past its cap",
       ListOf(6000),
       {.packedBytes = 64 << 10},
       true,
       false,
       "the file list passes the limit of 65536 bytes once read, at "},
      {"a token past its cap",
       bigString,
       {.tokenBytes = 64 << 10},
       true,
       false,
       "the file list holds more than 65536 bytes in one token"},
      {"space past the token cap",
       std::string(1 << 20, ' ') + ListOf(1),
       {.tokenBytes = 64 << 10},
       true,
       false,
       "the file list holds more than 65536 bytes in one token"},
      {"a long token within its cap", bigString, {.tokenBytes = 2 << 20}, false, true, ""},
      {"not JSON, and long", "<html>" + std::string(1 << 20, 'x'), {}, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    const Outcome outcome = Read(c.body, 16 << 10, c.caps);
    EXPECT_EQ(outcome.refused, c.refused);
    EXPECT_EQ(outcome.parsed, c.parsed);
    const std::vector<std::string> records = log.messagesOf("FileListReader::parse");
    if (c.record.empty()) {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].rfind(c.record, 0), 0u) << records[0];
    }
    // A refused list gives no files.
    if (c.refused) {
      EXPECT_TRUE(outcome.files.empty());
    }
  }
}

// A reader that never got a body, or got only part of one, has no list.
TEST(FileListReaderTest, NoBodyOrPartOfOneIsNoList) {
  {
    FileListReader reader;
    reader.finish();
    EXPECT_FALSE(reader.parsed());
    EXPECT_TRUE(reader.takeFiles()->empty());
  }
  const std::string body = ListOf(3000);
  const Outcome cut = Read(body.substr(0, body.size() / 2), 4096);
  EXPECT_FALSE(cut.parsed);
  EXPECT_TRUE(cut.files.empty());
  // A reader abandoned mid-body (its transfer failed) still ends its parse.
  TestRunner runner(ParseOn::kAnotherThread);
  FileListReader abandoned({}, runner.runner());
  ASSERT_TRUE(abandoned.begin(0));
  EXPECT_TRUE(abandoned.write(reinterpret_cast<const uint8_t*>(body.data()), 300000));
  EXPECT_FALSE(abandoned.begin(0));
}

}  // namespace
