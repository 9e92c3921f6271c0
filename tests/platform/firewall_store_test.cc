#include "platform/firewall_store.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <boost/filesystem/operations.hpp>

#include "tests/support/temp_folder.h"
#include "tests/support/unprivileged.h"

namespace {

using platform::AuthorizedApplication;
using platform::FirewallStore;
namespace fs = boost::filesystem;

// Turns a list into one text with a line per entry, such as "/opt/a/app|A|on", so that a failed
// comparison prints readable lists. The order of the entries is kept and therefore compared too.
std::string Describe(const std::vector<AuthorizedApplication>& entries) {
  std::string text;
  for (const AuthorizedApplication& entry : entries)
    text += entry.path + "|" + entry.name + "|" + (entry.enabled ? "on" : "off") + "\n";
  return text;
}

// Sorted because directory order is unspecified. Hidden names are included, so a leftover dot file
// would also be noticed.
std::vector<std::string> FolderListing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The entries of the store at `path` as a fresh Open reads them; fails the test if it cannot.
std::vector<AuthorizedApplication> ReadBack(const fs::path& path) {
  std::unique_ptr<FirewallStore> store;
  // ASSERT_EQ cannot be used in a function that returns a value, so the test goes on after a
  // failure and the null check below covers that.
  EXPECT_EQ(FirewallStore::Open(path, &store), platform::kSOk);
  return store ? store->applications() : std::vector<AuthorizedApplication>{};
}

class FirewallStoreTest : public ::testing::Test {
 protected:
  // Names the same file as write() below; the two must change together.
  fs::path storePath() const { return folder_.path() / "firewall.json"; }
  fs::path write(const std::string& content) const {
    return folder_.write("firewall.json", content);
  }

  TempFolder folder_;
};

struct OpenCase {
  const char* label;
  // Content of the store file; null: no file. "<folder>": the store path is a folder.
  const char* content;
  platform::HRESULT expected;
  // Looked at only when expected is a success; the failing cases leave it empty.
  std::vector<AuthorizedApplication> entries;
};

// gtest finds this by the argument's namespace and prints the label for a case. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const OpenCase& c, std::ostream* out) {
  *out << c.label;
}

class FirewallStoreOpenTest : public FirewallStoreTest,
                              public ::testing::WithParamInterface<OpenCase> {};

TEST_P(FirewallStoreOpenTest, ReadsTheListOrReportsTheServiceUnavailable) {
  const OpenCase& c = GetParam();
  // The null test has to come first, since building a std::string from a null pointer is
  // undefined. A null content falls through both branches and leaves no file.
  if (c.content && std::string(c.content) == "<folder>")
    fs::create_directories(storePath());
  else if (c.content)
    write(c.content);

  std::unique_ptr<FirewallStore> store;
  EXPECT_EQ(FirewallStore::Open(storePath(), &store), c.expected);
  if (platform::Failed(c.expected)) {
    // Open must not hand out a half-read store together with an error code.
    EXPECT_EQ(store, nullptr);
    return;
  }
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(Describe(store->applications()), Describe(c.entries));
  // Every listed entry must also be found by its path, with the same name and state as in the
  // list.
  for (const AuthorizedApplication& entry : c.entries) {
    AuthorizedApplication found;
    EXPECT_EQ(store->item(entry.path, &found), platform::kSOk);
    EXPECT_EQ(Describe({found}), Describe({entry}));
  }
  AuthorizedApplication found;
  EXPECT_EQ(store->item("/opt/unknown", &found), platform::kEntryNotFound);
  // Lookups are by the exact path: no normalisation, no case folding.
  EXPECT_EQ(store->item("/opt/a/../a/app", &found), platform::kEntryNotFound);
  EXPECT_EQ(store->item("/OPT/A/APP", &found), platform::kEntryNotFound);
}

const OpenCase kOpenCases[] = {
    {.label = "AbsentFile", .content = nullptr, .expected = platform::kSOk, .entries = {}},
    {.label = "EmptyList", .content = "[]", .expected = platform::kSOk, .entries = {}},
    {.label = "Entries",
     .content = R"([{"path": "/opt/a/app", "name": "A", "enabled": true},
                     {"path": "/opt/b/app", "name": "B \u00e9", "enabled": false, "scope": "*"}])",
     .expected = platform::kSOk,
     .entries = {{.path = "/opt/a/app", .name = "A", .enabled = true},
                 {.path = "/opt/b/app", .name = "B \xc3\xa9", .enabled = false}}},
    {.label = "StorePathIsAFolder",
     .content = "<folder>",
     .expected = platform::kFirewallServiceUnavailable,
     .entries = {}},
    {.label = "EmptyFile",
     .content = "",
     .expected = platform::kFirewallServiceUnavailable,
     .entries = {}},
    {.label = "Garbage",
     .content = "{not json",
     .expected = platform::kFirewallServiceUnavailable,
     .entries = {}},
    {.label = "TruncatedList",
     .content = R"([{"path": "/a", "name": "A", "enabled": true})",
     .expected = platform::kFirewallServiceUnavailable,
     .entries = {}},
    {.label = "ObjectNotList",
     .content = R"({"path": "/a", "name": "A", "enabled": true})",
     .expected = platform::kFirewallServiceUnavailable,
     .entries = {}},
    {.label = "EntryWithoutName",
     .content = R"([{"path": "/a", "enabled": true}])",
     .expected = platform::kFirewallServiceUnavailable,
     .entries = {}},
    {.label = "EnabledNotBool",
     .content = R"([{"path": "/a", "name": "A", "enabled": 1}])",
     .expected = platform::kFirewallServiceUnavailable,
     .entries = {}},
    {.label = "EntryNotObject",
     .content = R"(["/a"])",
     .expected = platform::kFirewallServiceUnavailable,
     .entries = {}},
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         FirewallStoreOpenTest,
                         ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) {
                           // The label becomes part of the test's name, so it must be unique and
                           // made of letters, digits or underscores only.
                           return std::string(info.param.label);
                         });

TEST_F(FirewallStoreTest, MissingFolderIsTheServiceUnavailableAndIsNotCreated) {
  const fs::path path = folder_.path() / "absent" / "firewall.json";
  std::unique_ptr<FirewallStore> store;
  // Unlike a missing file in an existing folder, which counts as a store without entries, a
  // missing folder is an error.
  EXPECT_EQ(FirewallStore::Open(path, &store), platform::kFirewallServiceUnavailable);
  EXPECT_EQ(FirewallStore::Open("", &store), platform::kFirewallServiceUnavailable);
  EXPECT_FALSE(fs::exists(path.parent_path()));
}

// What may stand in the store's place: only a regular file of at most 1 MiB is read; anything
// else is the unreadable store, at once (a FIFO must not block, a device must not be read on).
TEST_F(FirewallStoreTest, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
  // The entry is 46 bytes long, so the 1 MiB list gets 1048576 - 46 = 1048530 trailing blanks,
  // which JSON allows. A size below 46 would wrap around in the subtraction.
  const std::string entry = R"([{"path": "/a", "name": "A", "enabled": true}])";
  // A valid list padded with white space to `size` bytes.
  auto list = [&](size_t size) { return entry + std::string(size - entry.size(), ' '); };
  // Kept under another name in the same folder, so removing the link at the store path leaves its
  // target in place.
  const fs::path regular = folder_.write("regular.json", entry);
  struct Case {
    const char* name;
    // Returning void allows ASSERT_EQ inside the lambda, but a failed one leaves only the lambda,
    // not the test.
    std::function<void()> make;
    platform::HRESULT expected;
  };
  const std::vector<Case> cases = {
      {.name = "a link to a regular file",
       .make = [&] { fs::create_symlink(regular, storePath()); },
       .expected = platform::kSOk},
      {.name = "a list of exactly 1 MiB",
       .make = [&] { write(list(1 << 20)); },
       .expected = platform::kSOk},
      {.name = "a list one byte over 1 MiB",
       .make = [&] { write(list((1 << 20) + 1)); },
       .expected = platform::kFirewallServiceUnavailable},
      {.name = "a link to /dev/zero",
       .make = [&] { fs::create_symlink("/dev/zero", storePath()); },
       .expected = platform::kFirewallServiceUnavailable},
      {.name = "a FIFO",
       .make = [&] { ASSERT_EQ(mkfifo(storePath().c_str(), 0600), 0); },
       .expected = platform::kFirewallServiceUnavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears away what the case before put there, because creating a link or a FIFO fails when the
    // name is taken. For a link this removes the link itself; for the first case there is nothing
    // to remove.
    fs::remove(storePath());
    c.make();
    std::unique_ptr<FirewallStore> store;
    EXPECT_EQ(FirewallStore::Open(storePath(), &store), c.expected);
    EXPECT_EQ(store != nullptr, c.expected == platform::kSOk);
  }
}

TEST_F(FirewallStoreTest, UnreadableFileIsTheServiceUnavailable) {
  write(R"([{"path": "/a", "name": "A", "enabled": true}])");
  ASSERT_EQ(chmod(storePath().c_str(), 0), 0);
  // Root could read the file in spite of mode 0, so Open is called as another user. The code comes
  // back as text because that is what RunUnprivileged returns.
  const std::string result = RunUnprivileged([&] {
    std::unique_ptr<FirewallStore> store;
    return std::to_string(FirewallStore::Open(storePath(), &store));
  });
  EXPECT_EQ(result, std::to_string(platform::kFirewallServiceUnavailable));
}

TEST_F(FirewallStoreTest, AddCreatesTheFileAndLeavesNoTemporaryFile) {
  std::unique_ptr<FirewallStore> store;
  ASSERT_EQ(FirewallStore::Open(storePath(), &store), platform::kSOk);
  // The file does not exist yet: Open succeeded without it, and this add has to create it.
  ASSERT_EQ(store->add({"/opt/a/app", "A", true}), platform::kSOk);

  AuthorizedApplication found;
  EXPECT_EQ(store->item("/opt/a/app", &found), platform::kSOk);
  EXPECT_EQ(Describe(ReadBack(storePath())), "/opt/a/app|A|on\n");
  EXPECT_EQ(FolderListing(folder_.path()), std::vector<std::string>{"firewall.json"});
  struct stat status {};
  ASSERT_EQ(stat(storePath().c_str(), &status), 0);
  // The mask drops the file type bits. 0644 is the mode of a newly created store; an existing one
  // keeps its own, as the next test shows.
  EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(FirewallStoreTest, AddKeepsEveryOtherEntryWithItsMembersAndTheFileMode) {
  write(R"([{"path": "/opt/a/app", "name": "A", "enabled": true, "scope": "LocalSubnet"},
            {"path": "/opt/b/app", "name": "B", "enabled": false}])");
  // Differs from the 0644 of a new store, so finding 0640 at the end proves that the mode was
  // carried over.
  ASSERT_EQ(chmod(storePath().c_str(), 0640), 0);
  std::unique_ptr<FirewallStore> store;
  ASSERT_EQ(FirewallStore::Open(storePath(), &store), platform::kSOk);

  ASSERT_EQ(store->add({"/opt/c/app", "C", true}), platform::kSOk);
  // Adding a listed path replaces its entry in place.
  ASSERT_EQ(store->add({"/opt/b/app", "B2", true}), platform::kSOk);

  // B2 stands where B stood, ahead of C, although it was added after C. A remove followed by an
  // append would put it last.
  const std::string expected = "/opt/a/app|A|on\n/opt/b/app|B2|on\n/opt/c/app|C|on\n";
  EXPECT_EQ(Describe(store->applications()), expected);
  EXPECT_EQ(Describe(ReadBack(storePath())), expected);
  // AuthorizedApplication as used here carries no scope, so this looks at the file's text. The
  // search also expects one blank after the colon.
  EXPECT_NE(ReadFileText(storePath()).find("\"scope\": \"LocalSubnet\""), std::string::npos);
  EXPECT_EQ(FolderListing(folder_.path()), std::vector<std::string>{"firewall.json"});
  struct stat status {};
  ASSERT_EQ(stat(storePath().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// Members this class does not know belong to whoever wrote them: replacing an entry (re-enabling
// a disabled one, renaming it) changes its name and state and keeps the rest of the entry.
TEST_F(FirewallStoreTest, AddToAListedPathKeepsTheEntrysOtherMembers) {
  write(R"([{"path": "/opt/a/app", "name": "A", "enabled": false, "scope": "LocalSubnet",
             "ports": [80, 443], "profile": {"domain": true}},
            {"path": "/opt/b/app", "name": "B", "enabled": true, "note": "kept"}])");
  std::unique_ptr<FirewallStore> store;
  ASSERT_EQ(FirewallStore::Open(storePath(), &store), platform::kSOk);

  ASSERT_EQ(store->add({"/opt/a/app", "A2", true}), platform::kSOk);

  rapidjson::Document written;
  written.Parse(ReadFileText(storePath()).c_str());
  rapidjson::Document expected;
  expected.Parse(R"([{"path": "/opt/a/app", "name": "A2", "enabled": true, "scope": "LocalSubnet",
                      "ports": [80, 443], "profile": {"domain": true}},
                     {"path": "/opt/b/app", "name": "B", "enabled": true, "note": "kept"}])");
  ASSERT_FALSE(written.HasParseError());
  ASSERT_FALSE(expected.HasParseError());
  EXPECT_TRUE(written == expected) << ReadFileText(storePath());
  EXPECT_EQ(Describe(store->applications()), "/opt/a/app|A2|on\n/opt/b/app|B|on\n");
}

TEST_F(FirewallStoreTest, AddKeepsEntriesWrittenByOthersSinceOpen) {
  std::unique_ptr<FirewallStore> store;
  ASSERT_EQ(FirewallStore::Open(storePath(), &store), platform::kSOk);
  std::unique_ptr<FirewallStore> other;
  ASSERT_EQ(FirewallStore::Open(storePath(), &other), platform::kSOk);
  // At this point store still holds the list without entries that it read at Open. Its own add
  // must read the file again, or it would write back a list without this entry.
  ASSERT_EQ(other->add({"/opt/other/app", "Other", true}), platform::kSOk);

  ASSERT_EQ(store->add({"/opt/mine/app", "Mine", true}), platform::kSOk);
  EXPECT_EQ(Describe(ReadBack(storePath())), "/opt/other/app|Other|on\n/opt/mine/app|Mine|on\n");
}

// The file is absent at the start, so the processes may also race to create it. Without a lock
// held from reading to replacing, two of them could start from the same list and one entry would
// be lost.
TEST_F(FirewallStoreTest, ConcurrentAddsFromSeveralProcessesLoseNoEntry) {
  constexpr int kProcesses = 6;
  constexpr int kAddsEach = 5;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Opened after the fork, so each process has a store of its own and shares nothing with the
      // others but the file.
      std::unique_ptr<FirewallStore> store;
      if (FirewallStore::Open(storePath(), &store) != platform::kSOk)
        _exit(1);
      for (int i = 0; i < kAddsEach; ++i) {
        // The paths run from /opt/p0/app0 to /opt/p5/app4 and are all different, so no add
        // replaces an entry and the final count must be 6 * 5 = 30.
        const std::string path = "/opt/p" + std::to_string(p) + "/app" + std::to_string(i);
        if (store->add({path, "n", true}) != platform::kSOk)
          _exit(2);
      }
      // _exit ends the child without running the test's destructors or gtest's reporting, which
      // belong to the parent.
      _exit(0);
    }
    children.push_back(child);
  }
  // The file is read only after every child has ended. The raw status is printed on failure: on
  // Linux exit code 1 (Open failed) shows as 256 and exit code 2 (add failed) as 512.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(ReadBack(storePath()).size(), static_cast<size_t>(kProcesses * kAddsEach));
  EXPECT_EQ(FolderListing(folder_.path()), std::vector<std::string>{"firewall.json"});
}

TEST_F(FirewallStoreTest, AddToAStoreThatBecameUnreadableChangesNothing) {
  std::unique_ptr<FirewallStore> store;
  ASSERT_EQ(FirewallStore::Open(storePath(), &store), platform::kSOk);
  // Damages the file after a successful Open, so only an add that reads it again can notice. It
  // must refuse and not replace the unreadable text with its own list.
  write("[{\"path\": \"/a\",");
  EXPECT_EQ(store->add({"/opt/a/app", "A", true}), platform::kFirewallServiceUnavailable);
  EXPECT_EQ(ReadFileText(storePath()), "[{\"path\": \"/a\",");
  EXPECT_EQ(FolderListing(folder_.path()), std::vector<std::string>{"firewall.json"});
}

struct ReadOnlyCase {
  const char* label;
  // When false, file_writable has no effect, since no file is made.
  bool file_exists;
  bool file_writable;
  bool folder_writable;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out) {
  *out << c.label;
}

class FirewallStoreReadOnlyTest : public FirewallStoreTest,
                                  public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(FirewallStoreReadOnlyTest, AddIsDeniedAndTheStoreStaysAsItWas) {
  const ReadOnlyCase& c = GetParam();
  const std::string original = R"([{"path": "/opt/a/app", "name": "A", "enabled": true}])";
  if (c.file_exists) {
    write(original);
    // With the file owned by the user the store runs as, the owner bits of the mode decide: 0644
    // lets that user write and 0444 does not.
    GiveToUnprivilegedUser(storePath());
    ASSERT_EQ(chmod(storePath().c_str(), c.file_writable ? 0644 : 0444), 0);
  }
  if (c.folder_writable)
    GiveToUnprivilegedUser(folder_.path());
  // Set after the file has been written, because creating it needs a writable folder.
  ASSERT_EQ(chmod(folder_.path().c_str(), c.folder_writable ? 0755 : 0555), 0);

  const std::string result = RunUnprivileged([&] {
    std::unique_ptr<FirewallStore> store;
    const platform::HRESULT opened = FirewallStore::Open(storePath(), &store);
    // A store that cannot be written must still open for reading. The "open" prefix makes a
    // failure here differ from the expected text.
    if (opened != platform::kSOk)
      return "open " + std::to_string(opened);
    const platform::HRESULT added = store->add({"/opt/b/app", "B", true});
    AuthorizedApplication found;
    // One string carries both codes: the add must be denied, and the refused entry must not be
    // found in the store object either.
    return std::to_string(added) + " listed " + std::to_string(store->item("/opt/b/app", &found));
  });
  // Restored before the checks below, so that a failing one cannot leave behind a folder whose
  // content cannot be deleted.
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);

  EXPECT_EQ(result, std::to_string(platform::kEAccessDenied) + " listed " +
                        std::to_string(platform::kEntryNotFound));
  if (c.file_exists)
    EXPECT_EQ(ReadFileText(storePath()), original);
  else
    EXPECT_FALSE(fs::exists(storePath()));
  EXPECT_EQ(FolderListing(folder_.path()).size(), c.file_exists ? 1u : 0u);
}

// Each permission matters on its own. Renaming a new file over the old one needs only a writable
// folder, so the first case is denied because of the file's mode. Writing in place would need only
// a writable file, so the second is denied because of the folder. In the third there is no file,
// and the folder alone forbids creating one.
const ReadOnlyCase kReadOnlyCases[] = {
    {.label = "ReadOnlyFileInWritableFolder",
     .file_exists = true,
     .file_writable = false,
     .folder_writable = true},
    {.label = "WritableFileInReadOnlyFolder",
     .file_exists = true,
     .file_writable = true,
     .folder_writable = false},
    {.label = "NoFileInReadOnlyFolder",
     .file_exists = false,
     .file_writable = false,
     .folder_writable = false},
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         FirewallStoreReadOnlyTest,
                         ::testing::ValuesIn(kReadOnlyCases),
                         [](const ::testing::TestParamInfo<ReadOnlyCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
