/*
 * Drives UpdaterAPIJson against a local HTTPS test server and checks what comes back to the
 * caller: return values, status and error text, parsed file and server lists, downloaded bytes,
 * and log records. The usual path is to set an answer on server_ for a path, make a fresh api
 * object, issue one request and compare its outputs, with Records() turning the captured log into
 * comparable text. Server and log are shared by the cases of a test, so each case has to replace
 * the answer and take its own records. Small subclasses lower the limits so that caps and
 * time-outs are reached quickly. The last test calls the bracket counter directly, without a
 * server.
 */
#include "net/updater_api_json.h"

#include <stdlib.h>
#include <zlib.h>

#include <chrono>
#include <optional>
#include <vector>

#include "net/json_nesting.h"
#include "net/transfer_limits.h"
#include "tests/support/closed_port.h"
#include "tests/support/generated_bytes.h"
#include "tests/support/https_test_fixture.h"
#include "tests/support/posix_environment.h"
#include "tests/support/test_https_server.h"
#include "updater/state/packed_file_list.h"

namespace {

using namespace std::chrono_literals;
using updater::states::UpdateFileRecord;
using updater::states::UpdateList;

// These four are the exact texts the log and errorText() must carry. The first three are function
// names as they stand in a record's header, so renaming such a function means changing them here
// too.
constexpr char kCheck[] = "BaseAPIJson::checkResponseStatus";
constexpr char kFormat[] = "BaseAPIJson::errorJsonFormatChanged";
constexpr char kList[] = "UpdaterAPIJson::requestCheckVersionGetUpdateList";
// Used twice: as the error text the caller sees, and as the tail of the record logged under
// kFormat.
constexpr char kUnknown[] = "Error: response have unknown format";

// "function: message" of every record except the timers'.
std::vector<std::string> Records(LogCapture& log) {
  // Taking the log is part of the comparison: the table tests expect only the records of the
  // current case, so this has to run once in each case, even where the case failed.
  std::vector<std::string> records;
  for (const std::string& record : log.take()) {
    // A record looks like "[I][   1,   f, 1]: all is well". The header ends at the first "]: ", so
    // a later "]: " inside the message does not move the cut.
    const size_t end = record.find("]: ");
    const size_t first = record.find(',');
    // Searching backwards from the end of the header keeps commas in the message out of it. Taking
    // the first and last comma, not the first two, also keeps a function name whole if it has
    // commas of its own.
    const size_t last = record.rfind(',', end);
    // A header with a single comma gives last == first and has no function field between them, so
    // the record is passed over.
    if (end == std::string::npos || first == std::string::npos || last <= first)
      continue;
    // In the sample header above this cuts "   f" from between the commas, and the next line
    // strips the padding to leave "f".
    std::string function = record.substr(first + 1, last - first - 1);
    function.erase(0, function.find_first_not_of(' '));
    // Timer records carry elapsed milliseconds, which differ from run to run and could not be
    // compared with a fixed text.
    if (function != "LogObjectLiveTime::~LogObjectLiveTime")
      records.push_back(function + ": " + record.substr(end + 3));
  }
  return records;
}

// Nested(2) is "[[]]". The envelope cases put it inside the root object and "response", which
// already take two levels, so Nested(62) makes a document 64 deep, the deepest accepted, and
// Nested(63) one 65 deep, which is refused.
std::string Nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// One server answer and everything a caller can observe from it. The records are the complete
// expected log, in order, not a sample of it.
struct EnvelopeCase {
  const char* name;
  std::string body;
  bool result;
  int status;
  std::string error_text;
  std::vector<std::string> records;
  // True is also what the request reports when "response" is there but the flag is not, so most
  // cases can leave this out. It is compared only after a success or an unknown-format failure.
  bool update_required = true;
  // Looked at only when result is true; a failed request must leave the list empty whatever stands
  // here.
  size_t files = 0;
};

using UpdaterAPIJsonTest = HttpsTest;

// The failures fall into three groups. Text that cannot be read as JSON, or is nested too deep,
// leaves status 0. A missing or unusable "status" gives -66. A good status with a missing or
// unusable "response" or file list gives -65 together with the kUnknown text.
TEST_F(UpdaterAPIJsonTest, FileListEnvelope) {
  // The closing record of a request that failed on its status or on unreadable text. An unknown
  // format logs the record below instead, and not both.
  const std::string failed = std::string(kList) + ": failed";
  const std::string unknown = std::string(kFormat) + ": Json parse error: " + kUnknown;
  // A file with only a name is valid because a missing "should_be_removed" counts as true, and a
  // digest is demanded only of files to download.
  const std::string ok_files = R"("files":[{"filename":"a"}])";
  // Two rules are easy to miss in the table. A status other than 0 can succeed, as 5 does, and an
  // "error" text beside it is then reported without failing the request. A line break in a
  // server's error text reaches errorText() unchanged but is logged as \x0a, so that one message
  // stays one record.
  const std::vector<EnvelopeCase> cases = {
      {"number status",
       R"({"status":1,"response":{"update_required":false,)" + ok_files + "}}",
       true,
       1,
       "",
       {},
       false,
       1},
      {"one-character status, flag absent",
       R"({"status":"1","response":{)" + ok_files + "}}",
       true,
       1,
       "",
       {},
       true,
       1},
      {"empty file list",
       R"({"status":1,"response":{"update_required":true,"files":[]}})",
       true,
       1,
       "",
       {},
       true,
       0},
      {"status 0 with error",
       R"({"status":0,"error":"unknown product","response":{"files":[]}})",
       false,
       0,
       "unknown product",
       {std::string(kCheck) + ": Request status: 0",
        std::string(kCheck) + ": Request error: unknown product", failed}},
      {"an error text that would start a record of its own",
       R"({"status":0,"error":"down\n[I][   1,   f, 1]: all is well","response":{"files":[]}})",
       false,
       0,
       "down\n[I][   1,   f, 1]: all is well",
       {std::string(kCheck) + ": Request status: 0",
        std::string(kCheck) + ": Request error: down\\x0a[I][   1,   f, 1]: all is well", failed}},
      {"error inside response, success",
       R"({"status":5,"response":{"error":"note","message":"hi","files":[]}})",
       true,
       5,
       "note",
       {std::string(kCheck) + ": Request error: note"}},
      {"two-character status",
       R"({"status":"10","response":{"files":[]}})",
       false,
       -66,
       "",
       {std::string(kCheck) + ": Request status: -66", failed}},
      {"fractional status",
       R"({"status":2.5,"response":{"files":[]}})",
       false,
       -66,
       "",
       {std::string(kCheck) + ": Request status: -66", failed}},
      {"boolean status", R"({"status":true,"response":{"files":[]}})", false, -66, "", {failed}},
      {"no status", R"({"response":{"files":[]}})", false, -66, "", {failed}},
      {"root not an object", "[1,2]", false, -66, "", {failed}},
      {"not JSON", "<html><body>Welcome</body></html>", false, 0, "", {failed}},
      {"no response, flag untouched", R"({"status":1})", false, -65, kUnknown, {unknown}, false},
      {"response not an object", R"({"status":1,"response":7})", false, -65, kUnknown, {unknown}},
      {"no files, flag kept",
       R"({"status":1,"response":{"update_required":false}})",
       false,
       -65,
       kUnknown,
       {unknown},
       false},
      {"files not an array",
       R"({"status":1,"response":{"files":{}}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"text after a NUL is ignored",
       std::string(R"({"status":1,"response":{)") + ok_files + "}}" + std::string(1, '\0') +
           "garbage",
       true,
       1,
       "",
       {},
       true,
       1},
      {"nested 64 deep",
       R"({"status":1,"response":{"files":[],"x":)" + Nested(62) + "}}",
       true,
       1,
       "",
       {},
       true,
       0},
      {"nested 65 deep",
       R"({"status":1,"response":{"files":[],"x":)" + Nested(63) + "}}",
       false,
       0,
       "",
       {failed}},
      {"nested 100000 deep", std::string(100000, '['), false, 0, "", {failed}},
      {"brackets inside strings do not nest",
       R"({"status":1,"response":{"files":[],"x":")" + std::string(100, '[') + R"(\""}})",
       true,
       1,
       "",
       {},
       true,
       0},
      // File names that would leave the install folder make the list unusable.
      {"file without a name",
       R"({"status":1,"response":{"files":[{"url":"u"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"absolute file name",
       R"({"status":1,"response":{"files":[{"filename":"/etc/x"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"parent folder",
       R"({"status":1,"response":{"files":[{"filename":"../x"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"parent folder inside",
       R"({"status":1,"response":{"files":[{"filename":"a"},{"filename":"lib/../../x"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"parent folder last",
       R"({"status":1,"response":{"files":[{"filename":"a/.."}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"one file named twice",
       R"({"status":1,"response":{"files":[{"filename":"lib/a"},{"filename":"b"},)"
       R"({"filename":"lib/a"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"one file named twice, spelt two ways",
       R"({"status":1,"response":{"files":[{"filename":"lib/a"},{"filename":"./lib//a"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
#if defined(_WIN32)
      // Windows compares names without case and takes either separator.
      {"names differing in case are one file",
       R"({"status":1,"response":{"files":[{"filename":"lib/a"},{"filename":"LIB/A"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"names differing in separators are one file",
       R"({"status":1,"response":{"files":[{"filename":"lib/a"},{"filename":"lib\\a"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
#else
      {"names differing in case are two files",
       R"({"status":1,"response":{"files":[{"filename":"lib/a"},{"filename":"lib/A"}]}})",
       true,
       1,
       "",
       {},
       true,
       2},
#endif
#if defined(_WIN32)
      {"dots inside names are fine",
       R"({"status":1,"response":{"files":[{"filename":"a..b/..c/d..e"}]}})",
       true,
       1,
       "",
       {},
       true,
       1},
      // Windows drops a trailing dot: "d.." would be "d".
      {"a name ending in dots",
       R"({"status":1,"response":{"files":[{"filename":"a..b/..c/d.."}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
#else
      {"dots inside names are fine",
       R"({"status":1,"response":{"files":[{"filename":"a..b/..c/d.."}]}})",
       true,
       1,
       "",
       {},
       true,
       1},
#endif
      // The launcher's own names, and names of no file.
      {"a folder with the launcher's mark",
       R"({"status":1,"response":{"files":[{"filename":"d/.corvanta-download-../p"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a file with the launcher's mark",
       R"({"status":1,"response":{"files":[{"filename":)"
       R"(".corvanta-download-0123456789abcdef0123456789abcdef-0123456789abcdef"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"the mark inside a name is fine",
       R"({"status":1,"response":{"files":[{"filename":"a.corvanta-download-x/b"}]}})",
       true,
       1,
       "",
       {},
       true,
       1},
      {"the folder itself",
       R"({"status":1,"response":{"files":[{"filename":"."}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a name ending in a separator",
       R"({"status":1,"response":{"files":[{"filename":"lib/"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      // A file to download names its partial file after its digest, so the digest must be one.
      {"a digest that is a path",
       R"({"status":1,"response":{"files":[{"filename":"d/x","should_be_removed":false,)"
       R"("md5":"../../../pwned"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a digest in upper case",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,)"
       R"("md5":"0123456789ABCDEF0123456789ABCDEF"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a digest one digit short",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,)"
       R"("md5":"0123456789abcdef0123456789abcde"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a file to download without a digest",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a file to download with a digest",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,)"
       R"("md5":"0123456789abcdef0123456789abcdef"}]}})",
       true,
       1,
       "",
       {},
       true,
       1},
      // The optional members of newer services are read as strictly as the others.
      {"every optional member",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","size":3,"sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","compressed":{"url":"https://cdn/p","size":9,"sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},"patches":[{"from_md5":"0123456789abcdef0123456789abcdef","url":"https://cdn/p","size":9,"sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}]}]}})",
       true,
       1,
       "",
       {},
       true,
       1},
      {"an empty patch list",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","patches":[]}]}})",
       true,
       1,
       "",
       {},
       true,
       1},
      {"a size that is text",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","size":"3"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a negative size",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","size":-1}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a size with a fraction",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","size":1.5}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a sha256 one digit short",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a sha256 in upper case",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","sha256":"0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a sha256 that is a number",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","sha256":7}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a compressed copy without a url",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","compressed":{"size":9,"sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a compressed copy without a size",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","compressed":{"url":"https://cdn/p","sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a compressed copy whose digest is a path",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","compressed":{"url":"https://cdn/p","size":9,"sha256":"../../x"}}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a compressed copy that is a text",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","compressed":"https://cdn/p"}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"patches that are an object",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","patches":{"url":"https://cdn/p","size":9,"sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a patch without from_md5",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","patches":[{"url":"https://cdn/p","size":9,"sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}]}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a patch whose from_md5 is a sha256",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","patches":[{"from_md5":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","url":"https://cdn/p","size":9,"sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}]}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a patch whose digest is short",
       R"({"status":1,"response":{"files":[{"filename":"x","should_be_removed":false,"md5":"0123456789abcdef0123456789abcdef","patches":[{"from_md5":"0123456789abcdef0123456789abcdef","url":"https://cdn/p","size":9,"sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde"}]}]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
      {"a file to remove with any digest",
       R"({"status":1,"response":{"files":[{"filename":"x","md5":"../y"}]}})",
       true,
       1,
       "",
       {},
       true,
       1},
      {"file element not an object",
       R"({"status":1,"response":{"files":[3]}})",
       false,
       -65,
       kUnknown,
       {unknown}},
  };
  for (const EnvelopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    server_->setResponse("/updater/check_update.json", TestResponse{200, c.body});
    // A new object for each case, so that status and error text left by the case before cannot
    // satisfy this one.
    UpdaterAPIJson api;
    UpdateList list;
    // The arguments after the base address are product, version and branch. The request appends
    // "/updater/check_update.json" to the base itself, which is why url("") is passed.
    EXPECT_EQ(api.requestCheckVersionGetUpdateList(server_->url(""), "p", "1", "release", list),
              c.result);
    EXPECT_EQ(api.status(), c.status);
    EXPECT_EQ(api.errorText(), c.error_text);
    EXPECT_EQ(Records(log_), c.records);
    // A bad entry spoils the whole list, also when good ones came before it: in "parent folder
    // inside" the valid "a" must not be left behind.
    EXPECT_EQ(list.files.size(), c.result ? c.files : 0u);
    // The flag is taken from "response" before the files are judged, so it is meaningful after an
    // unknown-format failure too: "no files, flag kept" fails and still reports false. With no
    // "response" at all the list keeps its initial false. After the other failures the flag is not
    // specified, so it is not compared. The emptiness test has to come before back().
    if (c.result || (!c.records.empty() && c.records.back() == unknown)) {
      EXPECT_EQ(list.updateRequired, c.update_required);
    }
  }
}

// Covers a complete record, one with only a name, and one whose members have the wrong types. The
// wrong types in these members do not fail the list; they are treated as if absent, unlike the
// size, digest and delta members in the table above.
TEST_F(UpdaterAPIJsonTest, FileRecordFields) {
  server_->setResponse("/updater/check_update.json", TestResponse{200, R"({"status":1,
      "message":"top","response":{"message":"inner","files":[
        {"filename":"lib/Corvanta.exe","url":"https://cdn/x","md5":"0123456789abcdef0123456789abcdef",
         "access_mode":"rwx","may_be_modified":false,"may_be_removed":false,"should_be_removed":false},
        {"filename":"only-name"},
        {"filename":"typed-wrong","url":5,"may_be_modified":"no","should_be_removed":0}]}})"});
  UpdaterAPIJson api;
  UpdateList list;
  list.files.push_back(UpdateFileRecord{});  // the request appends
  ASSERT_TRUE(api.requestCheckVersionGetUpdateList(server_->url(""), "p", "1", "release", list));
  // Both levels carry a "message", and the one at the top wins over the one inside "response".
  EXPECT_EQ(api.messageText(), "top");
  // The record pushed beforehand stays at index 0, and the three from the server follow it as 1, 2
  // and 3.
  ASSERT_EQ(list.files.size(), 4u);
  const UpdateFileRecord& full = list.files[1];
  EXPECT_EQ(full.filename, "lib/Corvanta.exe");
  EXPECT_EQ(full.url, "https://cdn/x");
  EXPECT_EQ(full.md5, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(full.accessMode, "rwx");
  // All three are sent as false because their default is true; sending true would not show that
  // they were read.
  EXPECT_FALSE(full.mayBeModified || full.mayBeRemoved || full.shouldBeRemoved);
  // "should_be_removed":0 is not a boolean, so it falls back to true. That is also why this record
  // passes without a digest.
  for (const UpdateFileRecord* sparse : {&list.files[2], &list.files[3]}) {
    EXPECT_TRUE(sparse->mayBeModified && sparse->mayBeRemoved && sparse->shouldBeRemoved);
    EXPECT_EQ(sparse->url, "");
    EXPECT_EQ(sparse->md5, "");
    EXPECT_EQ(sparse->accessMode, "");
    // The workflow fields keep the record's own defaults.
    EXPECT_FALSE(sparse->done);
    EXPECT_TRUE(sparse->needsDownload);
    EXPECT_FALSE(sparse->needsRemove);
  }
}

// Follows the optional size, sha256, compressed copy and patches from the JSON into FileDelta, and
// from there through PackedFileList.
TEST_F(UpdaterAPIJsonTest, OptionalDeltaMembersAreRead) {
  // The lengths are those of an MD5 and a SHA-256 in hex, and the letters are lower-case hex
  // digits, as the digest checks demand. The compressed copy has a digest letter of its own and
  // the three sizes differ, so a value stored in the wrong member shows up.
  const std::string md5(32, 'a');
  const std::string sha(64, 'b');
  const std::string other(64, 'c');
  server_->setResponse(
      "/updater/check_update.json",
      TestResponse{200, R"({"status":1,"response":{"files":[{"filename":"a","md5":")" + md5 +
                            R"(","size":1000,"sha256":")" + sha +
                            R"(","compressed":{"url":"https://cdn/c","size":400,"sha256":")" +
                            other + R"("},"patches":[{"from_md5":")" + md5 +
                            R"(","url":"https://cdn/p","size":90,"sha256":")" + sha +
                            R"("}]},{"filename":"b","md5":")" + md5 + R"("}]}})"});
  UpdaterAPIJson api;
  UpdateList list;
  ASSERT_TRUE(api.requestCheckVersionGetUpdateList(server_->url(""), "p", "1", "release", list));
  ASSERT_EQ(list.files.size(), 2u);
  const updater::states::FileDelta& delta = list.files[0].delta;
  // The size is optional so that a file listed with size 0 can be told from one listed without a
  // size.
  EXPECT_EQ(delta.size, std::optional<uint64_t>(1000));
  EXPECT_EQ(delta.sha256, sha);
  ASSERT_TRUE(delta.compressed);
  EXPECT_EQ(*delta.compressed, (updater::states::DeltaObject{"https://cdn/c", 400, other}));
  ASSERT_EQ(delta.patches.size(), 1u);
  EXPECT_EQ(delta.patches[0].fromMd5, md5);
  EXPECT_EQ(delta.patches[0].object, (updater::states::DeltaObject{"https://cdn/p", 90, sha}));
  // A record without them has none, as from a service that never lists them.
  EXPECT_TRUE(list.files[1].delta.empty());

  // They survive the packing of the list, and a file without them costs no room there.
  const updater::states::PackedFileList packed(list.files);
  // Packed records hold the delta by pointer, null for a file without one, so code reading a
  // packed list must test it before use.
  ASSERT_NE(packed[0].delta, nullptr);
  EXPECT_EQ(*packed[0].delta, delta);
  EXPECT_EQ(packed[1].delta, nullptr);
}

class CappedApi : public UpdaterAPIJson {
 public:
  // Sets the caps at construction, so that they already hold for the object's first request.
  CappedApi(uint64_t textBytes, FileListCaps caps) { setFileListCaps(textBytes, caps); }
};

// The list is read as it arrives, so its length is not bounded by the cap of the documents held
// in memory; its own caps end a list without end, and a compressed one that unpacks without end.
TEST_F(UpdaterAPIJsonTest, AListIsReadAsItArrivesWithinItsOwnCaps) {
  const std::string path = "/updater/check_update.json";
  const std::string md5(32, 'a');
  // About 72 MB, past the document cap, of files with long URLs.
  constexpr size_t kFiles = 100000;
  // The prefix alone is 20 + 640 + 1 = 661 bytes of roughly 740 per record, which brings the text
  // past the document cap with a moderate number of files.
  const std::string longUrl = "https://cdn.example/" + std::string(640, 'u') + "/";
  std::string list = R"({"status":1,"response":{"update_required":false,"files":[)";
  for (size_t i = 0; i < kFiles; ++i) {
    // Only the first record goes without a leading comma. The index in both name and URL makes
    // each record distinct, as a repeated file name would have the list refused.
    list += (i ? R"(,{"filename":"data/f)" : R"({"filename":"data/f)") + std::to_string(i) +
            R"(","md5":")" + md5 + R"(","url":")" + longUrl + std::to_string(i) + R"("})";
  }
  list += "]}}";
  // Keeps the test honest if the document cap is ever raised: a list below it would no longer show
  // that the list has a limit of its own.
  ASSERT_GT(list.size(), kMaxDocumentSize);
  TestResponse gzipped{200, Gzipped(list)};
  // The client unpacks the body because of this header. The value brings its own line ending,
  // since it is a raw header line.
  gzipped.extraHeaders = "Content-Encoding: gzip\r\n";
  server_->setResponse(path, gzipped);
  {
    UpdaterAPIJson api;
    updater::states::PackedUpdateList packed;
    // Starts as the opposite of what the server sends, so the false checked below can only have
    // come from the answer.
    packed.updateRequired = true;
    ASSERT_TRUE(api.requestCheckVersionGetUpdateList(server_->url(""), "p", "1", "release", packed));
    EXPECT_FALSE(packed.updateRequired);
    ASSERT_EQ(packed.files->size(), kFiles);
    // Looks the file up by name and gets its index. The last file sent must be at kFiles - 1,
    // which shows that packing kept the order and dropped nothing.
    const size_t last = packed.files->find("data/f99999");
    ASSERT_EQ(last, kFiles - 1);
    EXPECT_EQ((*packed.files)[last].url, longUrl + "99999");
    EXPECT_EQ((*packed.files)[last].md5, md5);
  }
  (void)log_.take();

  // 2 MiB of a list that unpacks from a few KB, against a cap of 1 MiB of text.
  std::string bomb = R"({"status":1,"response":{"files":[],"x":[0)";
  // Each turn adds the two bytes ",0", so 1,048,576 turns give 2,097,152 bytes, twice the cap used
  // below. The text is valid JSON, so it has to be the cap that ends the reading, not a parse
  // error.
  for (size_t i = 0; i < (1 << 20); ++i)
    bomb += ",0";
  bomb += "]}}";
  TestResponse packedBomb{200, Gzipped(bomb)};
  packedBomb.extraHeaders = "Content-Encoding: gzip\r\n";
  // What travels is far below the 1 MiB cap, so the request can only fail if the unpacked bytes
  // are the ones counted.
  ASSERT_LT(packedBomb.body.size(), 64u << 10);
  TestResponse endless;
  endless.fault = TestResponse::Fault::kEndlessChunked;
  struct Case {
    const char* name;
    TestResponse response;
    uint64_t textCap;
    // A record that must be somewhere in the log besides the closing "failed"; left empty when
    // none is looked for.
    std::string record;
  };
  for (const Case& c : std::vector<Case>{
           {"compressed without end", packedBomb, 1 << 20,
            "CURLHelper::WriteCallback: response body passes the limit of 1048576 bytes"},
           // Not JSON: the reader stops taking it at once, long before the cap.
           {"endless", endless, kMaxFileListSize, ""},
       }) {
    SCOPED_TRACE(c.name);
    server_->setResponse(path, c.response);
    // Only the cap on the text is varied; the other limits stay at their defaults.
    CappedApi api(c.textCap, FileListCaps());
    UpdateList list;
    EXPECT_FALSE(api.requestCheckVersionGetUpdateList(server_->url(""), "p", "1", "release", list));
    EXPECT_EQ(api.status(), 0);
    EXPECT_TRUE(list.files.empty());
    const std::vector<std::string> records = Records(log_);
    // Must stop the test when it fails, because back() on an empty vector is undefined.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(), std::string(kList) + ": failed");
    if (!c.record.empty()) {
      EXPECT_NE(std::find(records.begin(), records.end(), c.record), records.end());
    }
  }
  // The endless answer was given up long before it reached what the cap would have let through.
  EXPECT_LT(server_->bodyBytesSent(path), 64u << 20);
}

// The branch "a/b&c=d~_" would end at "&" and start a parameter "c" if sent as it is. A space
// becomes %20, not "+", while "-", ".", "_" and "~" stay as they are. The path of the base address
// is kept in front, and comparing the whole vector also shows that a single request was sent.
TEST_F(UpdaterAPIJsonTest, QueryIsPercentEncoded) {
  server_->setResponse("/base/updater/check_update.json",
                       TestResponse{200, R"({"status":1,"response":{"files":[]}})"});
  UpdaterAPIJson api;
  UpdateList list;
  ASSERT_TRUE(api.requestCheckVersionGetUpdateList(server_->url("/base"), "player win",
                                                   "0.1.0-22-g7c97e02", "a/b&c=d~_", list));
  EXPECT_EQ(server_->requestTargets(),
            std::vector<std::string>{"/base/updater/check_update.json?product=player%20win"
                                     "&version=0.1.0-22-g7c97e02&branch=a%2Fb%26c%3Dd~_"});
}

// No answer is set for the path, so there is no list to read, and the function logs its failure
// exactly once.
TEST_F(UpdaterAPIJsonTest, TransferFailureIsLoggedAsFailed) {
  UpdaterAPIJson api;
  UpdateList list;
  EXPECT_FALSE(api.requestCheckVersionGetUpdateList(server_->url(""), "p", "1", "release", list));
  EXPECT_EQ(log_.messagesOf(kList), std::vector<std::string>{"failed"});
}

TEST_F(UpdaterAPIJsonTest, ServerList) {
  // Sends the request for the server list to the test server. The address ends in "/", and the
  // target checked at the end of the test shows that the joined path does not get a second one.
  setenv("CORVANTA_SERVICE_URL", server_->url("/").c_str(), 1);
  const std::string path = "/api/v1/update_servers_list.json";
  struct Case {
    std::string body;
    bool result;
    std::vector<std::string> servers;
  };
  const std::vector<Case> cases = {
      {R"({"status":1,"response":{"servers":["https://b","https://a"]}})",
       true,
       {"https://b", "https://a"}},
      {R"({"status":1,"response":{"servers":[]}})", true, {}},
      {R"({"status":1,"response":{}})", false, {}},
      {R"({"status":1,"response":{"servers":"https://a"}})", false, {}},
      {R"({"status":1,"response":{"servers":["https://a",3]}})", false, {}},
      {R"({"status":0,"response":{"servers":["https://a"]}})", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    server_->setResponse(path, TestResponse{200, c.body});
    UpdaterAPIJson api;
    std::vector<std::string> servers{"kept"};
    EXPECT_EQ(api.requestGetUpdateServersList(servers), c.result);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.servers.begin(), c.servers.end());
    EXPECT_EQ(servers, expected);
    // The status 0 answer is left out because it is well formed: it fails on the status the server
    // sent, not on its format.
    if (!c.result && c.body.find("\"status\":1") != std::string::npos) {
      EXPECT_EQ(api.status(), BaseAPIJson::kStatusUnknownFormat);
    }
  }
  EXPECT_EQ(server_->requestTargets().front(), path);
}

// Keeps what it is given, chunk by chunk; refuses every chunk once `refuse` is set.
class CollectingSink : public BodySink {
 public:
  bool write(const uint8_t* data, size_t size) override {
    // Refusing a chunk ends the transfer, which the api then reports as CURLE_WRITE_ERROR.
    if (refuse)
      return false;
    bytes.insert(bytes.end(), data, data + size);
    ++chunks;
    return true;
  }

  std::vector<uint8_t> bytes;
  // Counts accepted chunks only, to tell a body that was streamed from one handed over in a single
  // piece.
  int chunks = 0;
  bool refuse = false;
};

TEST_F(UpdaterAPIJsonTest, FileDataGoesToTheSinkAndAnErrorPageToTheResponse) {
  TestResponse file;
  // 3,145,745 bytes; the odd 17 at the end make sure that a last, partly filled piece is delivered
  // too.
  file.generatedSize = 3 * 1024 * 1024 + 17;
  server_->setResponse("/files/big.bin", file);
  UpdaterAPIJson api;
  CollectingSink sink;
  ASSERT_TRUE(api.requestFileData(server_->url("/files/big.bin"), sink));
  // The body came in order, in more than one piece, and none of it was held in the response.
  ASSERT_EQ(sink.bytes.size(), file.generatedSize);
  EXPECT_GT(sink.chunks, 1);
  EXPECT_EQ(api.responseSize(), 0u);
  for (uint64_t i = 0; i < sink.bytes.size(); ++i) {
    // GeneratedByte(i) is the byte the server sends at offset i, so a lost, repeated or swapped
    // chunk is noticed. Stopping at the first difference avoids millions of failure messages.
    if (sink.bytes[i] != GeneratedByte(i)) {
      ADD_FAILURE() << "byte " << i << " differs";
      break;
    }
  }

  // An error page is no part of the file: the sink sees nothing, the response keeps the page.
  CollectingSink other;
  // The same api object is used again on purpose, so that anything left over from the download
  // before would show.
  EXPECT_FALSE(api.requestFileData(server_->url("/files/none.bin"), other));
  EXPECT_TRUE(other.bytes.empty());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(api.response()), api.responseSize()),
            "not found");

  // A document request after a download goes to memory again.
  server_->setResponse("/doc", TestResponse{200, "{}"});
  EXPECT_TRUE(api.requestGET(server_->url("/doc")));
  EXPECT_EQ(api.responseSize(), 2u);
  // Unchanged since the first download: the sink of an earlier request is no longer written to by
  // a later one.
  EXPECT_EQ(sink.bytes.size(), file.generatedSize);
}

TEST_F(UpdaterAPIJsonTest, FileDownloadsEndAtTheSettingsCapOrWhenTheSinkRefuses) {
  // Set before the api objects are made, so that the cap is in force for each download in the
  // table.
  setenv("CORVANTA_MAX_FILE_SIZE", "1000000", 1);
  struct Case {
    const char* name;
    TestResponse response;
    bool refuse;
    bool result;
  };
  // The cap is inclusive: 1,000,000 bytes pass and 1,000,001 do not. The endless answer has no
  // total size to judge by, so it has to be ended by counting what arrives.
  TestResponse at_limit, over_limit, endless;
  at_limit.generatedSize = 1000000;
  over_limit.generatedSize = 1000001;
  endless.fault = TestResponse::Fault::kEndlessChunked;
  for (const Case& c : std::vector<Case>{{"at the limit", at_limit, false, true},
                                         {"over the limit", over_limit, false, false},
                                         {"endless", endless, false, false},
                                         {"refused by the sink", at_limit, true, false}}) {
    SCOPED_TRACE(c.name);
    server_->setResponse("/files/f", c.response);
    UpdaterAPIJson api;
    CollectingSink sink;
    sink.refuse = c.refuse;
    EXPECT_EQ(api.requestFileData(server_->url("/files/f"), sink), c.result);
    // Holds for the failing cases as well: the sink is not handed bytes beyond the cap before the
    // download is ended.
    EXPECT_LE(sink.bytes.size(), 1000000u);
    if (c.result) {
      EXPECT_EQ(sink.bytes.size(), 1000000u);
    } else {
      // Passing the cap and a refusal by the sink give the same curl code, so lastResult() alone
      // cannot tell them apart.
      EXPECT_EQ(api.lastResult(), CURLE_WRITE_ERROR);
    }
  }
}

// Shortens the slow-transfer guard, which is 60 s for the updater.
class GuardedApi : public UpdaterAPIJson {
 public:
  GuardedApi(long bytes_per_second, long seconds) {
    setFileTransferGuard(bytes_per_second, seconds);
  }
};

TEST_F(UpdaterAPIJsonTest, ADripFeedingOrSilentServerIsGivenUpAfterTheGuardsTime) {
  struct Case {
    const char* name;
    TestResponse response;
    bool bodyArrives;
    // Where the file is asked for instead of the test server, when set.
    std::string url = "";
  };
  // 16 bytes every 100 ms, 160 bytes a second, for far longer than the test may take.
  TestResponse drip;
  drip.fault = TestResponse::Fault::kDrip;
  drip.delay = 100ms;
  // 1 MiB at 160 bytes a second would take about 6,550 seconds, so the body cannot run out before
  // the guard acts.
  drip.body = std::string(1 << 20, 'd');
  // No answer at all for ten minutes.
  TestResponse silent;
  silent.fault = TestResponse::Fault::kDelayHeaders;
  silent.delay = 10min;
  silent.body = "late";
  // A server that takes the connection and never answers the TLS handshake: without a limit on
  // setting the connection up, only the whole 900 s time-out would end it.
  const std::string handshakeStalls =
      "https://127.0.0.1:" + std::to_string(SilentPort()) + "/files/slow.bin";
  for (const Case& c : std::vector<Case>{
           {.name = "drip", .response = drip, .bodyArrives = true},
           {.name = "silent", .response = silent, .bodyArrives = false},
           {.name = "handshake stalls", .response = {}, .bodyArrives = false,
            .url = handshakeStalls}}) {
    SCOPED_TRACE(c.name);
    // Has no effect on the stalled handshake, whose request goes to another port.
    server_->setResponse("/files/slow.bin", c.response);
    // Gives up when less than 1,024 bytes a second arrive for 2 seconds. The drip's 160 bytes a
    // second are below that, so a steady trickle does not keep the transfer alive.
    GuardedApi api(1024, 2);
    CollectingSink sink;
    // The steady clock is not moved by changes of the system time, which could otherwise break
    // either bound.
    const auto start = std::chrono::steady_clock::now();

    EXPECT_FALSE(
        api.requestFileData(c.url.empty() ? server_->url("/files/slow.bin") : c.url, sink));

    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(api.lastResult(), CURLE_OPERATION_TIMEDOUT);
    // The drip must have delivered something before it was ended, which shows that bytes in flight
    // did not hide the slowness; the other two must have delivered nothing.
    EXPECT_EQ(sink.bytes.size() > 0, c.bodyArrives);
    // curl counts its limits in whole milliseconds, so an end can come a fraction of one early.
    EXPECT_GE(elapsed, 1900ms);
    // Either would hold the transfer for many minutes; the slack is for a loaded machine.
    EXPECT_LT(elapsed, 60s);
  }
}

TEST_F(UpdaterAPIJsonTest, MeasureServerSpeedTimesTheRequest) {
  TestResponse slow;
  slow.body = "pong";
  slow.fault = TestResponse::Fault::kDelayHeaders;
  slow.delay = 300ms;
  server_->setResponse("/ping", slow);
  UpdaterAPIJson api;
  // A measured time cannot be negative, so -1 shows below whether the call wrote its result, on
  // success and on failure.
  int64_t elapsed = -1;
  EXPECT_TRUE(api.measureServerSpeed(server_->url("/ping"), elapsed));
  EXPECT_GE(elapsed, 300);
  EXPECT_LT(elapsed, 2000);
  const auto timers = log_.messagesOf("LogObjectLiveTime::~LogObjectLiveTime");
  // The records are written by a destructor, so a timer inside another one logs first. That puts
  // the timer of the whole measurement second.
  ASSERT_EQ(timers.size(), 2u);
  EXPECT_TRUE(timers[1].ends_with(" ms, measuring " + server_->url("/ping"))) << timers[1];

  elapsed = -1;
  // Even a refused connection sets the time, so callers have to go by the return value and not by
  // the number.
  EXPECT_FALSE(api.measureServerSpeed(RefusingUrl("/ping"), elapsed));
  EXPECT_GE(elapsed, 0);
}

TEST(JsonNestingTest, CountsOnlyStructuralBrackets) {
  struct Case {
    std::string text;
    // The deepest nesting allowed, itself included: "[[{}]]" is 3 deep and passes with 3 but not
    // with 2.
    int max;
    bool within;
  };
  // Depth is what counts, not the number of brackets, so "[][][][]" is 1 deep. An escaped quote
  // does not end a string, but in "\\" the backslash is the escaped character and the quote does
  // end it, so the brackets after it make that text 3 deep. Brackets left open count as well: the
  // text need not be balanced to be refused.
  const std::vector<Case> cases = {
      {"", 0, true},
      {"[]", 0, false},
      {"[[{}]]", 3, true},
      {"[[{}]]", 2, false},
      {"[][][][]", 1, true},
      {R"(["[[[[", "\"[[[["])", 1, true},
      {R"(["\\", [[]]])", 2, false},
      {std::string(100000, '{'), 64, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JsonNestingWithin(c.text.data(), c.text.size(), c.max), c.within) << c.text;
}

}  // namespace
