/*
 * Runs CheckFirewall, OpenFirewall and WindowsFirewallManager in the test process against a JSON
 * store file, and compares result codes, log records and the store's content afterwards. The
 * fixture redirects the firewall through an environment variable, so a test writes its store
 * first, clears the captured records and then makes the call. Expected stores are built as text by
 * Entry and Store, while Describe reads the result back through FirewallStore. Tests of missing
 * permissions make the call through RunUnprivileged and get code and records back as one string.
 */
#include "system/firewall.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "app/core/folders.h"
#include "platform/built_in_settings.h"
#include "platform/firewall_store.h"
#include "system/com_initializer.h"
#include "system/windows_firewall_manager.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/record_summary.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = boost::filesystem;
using Records = std::vector<std::string>;

// Log records carry result codes as decimal text, so the expected codes are kept in that form.
const std::string kUnavailable = std::to_string(platform::kFirewallServiceUnavailable);
const std::string kDenied = std::to_string(platform::kEAccessDenied);

// The code under test runs inside this process, so the expected paths are computed with the folder
// helpers here and follow wherever the test binary lies.
std::string Updater() {
  return GetExecutablePath().string();
}

std::string Player() {
  return GetPlayerPath(GetProgramFolder()).string();
}

// Nothing is escaped, so path and name must not contain quotes or backslashes. Entry("/a", "B",
// true) gives {"path": "/a", "name": "B", "enabled": true}.
std::string Entry(const std::string& path, const std::string& name, bool enabled) {
  return R"({"path": ")" + path + R"(", "name": ")" + name + R"(", "enabled": )" +
         (enabled ? "true" : "false") + "}";
}

// An empty list gives "[]", a valid store without entries. The separator goes before each entry
// but the first, so there is no trailing comma, which JSON forbids.
std::string Store(const std::vector<std::string>& entries) {
  std::string text = "[";
  for (size_t i = 0; i < entries.size(); ++i)
    text += (i ? ", " : "") + entries[i];
  return text + "]";
}

// Opens the file afresh, so it shows what was really written to disk. Entries keep their stored
// order, one line each, which lets a test check positions too. A store that does not open gives a
// text no expected list can equal.
std::string Describe(const fs::path& store_path) {
  std::unique_ptr<platform::FirewallStore> store;
  if (platform::FirewallStore::Open(store_path, &store) != platform::kSOk)
    return "<unreadable>";
  std::string text;
  for (const platform::AuthorizedApplication& entry : store->applications())
    text += entry.path + "|" + entry.name + "|" + (entry.enabled ? "on" : "off") + "\n";
  return text;
}

// Points the firewall at a store in a fresh folder, under a COMInitializer as the callers hold
// one.
class FirewallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variable belongs to the whole process, so TearDown has to remove it, or later tests
    // would still point at this test's folder.
    setenv(platform::kFirewallStoreSetting, storePath().c_str(), 1);
    ASSERT_EQ(com_.init(), platform::kSOk);
  }
  void TearDown() override { unsetenv(platform::kFirewallStoreSetting); }

  // The fixture creates no file here. A test that needs a store calls writeStore, and the others
  // can check that none appeared.
  fs::path storePath() const { return folder_.path() / "firewall.json"; }
  void writeStore(const std::string& content) const { folder_.write("firewall.json", content); }
  // Replaces the setting made by SetUp. Since the parent folder does not exist, a store cannot
  // simply be created at this path.
  void pointAtMissingFolder() const {
    setenv(platform::kFirewallStoreSetting, (folder_.path() / "absent" / "f.json").c_str(), 1);
  }

  // Members are destroyed in reverse order, so the log capture and the COM initializer are gone
  // before the folder.
  TempFolder folder_;
  COMInitializer com_;
  LogCapture log_;
};

struct CheckCase {
  // Becomes part of the test's name, so it must be unique among the cases and made of letters and
  // digits.
  const char* label;
  // Store content; null: no store folder.
  std::optional<std::string> store;
  platform::HRESULT result;
  bool enabled;
  Records records;
};

// GoogleTest finds this overload by argument type and prints the label on failure instead of the
// struct's raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) {
  *out << c.label;
}

class CheckFirewallTest : public FirewallTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckFirewallTest, EnabledOnlyWhenBothExceptionsAreListedAndEnabled) {
  const CheckCase& c = GetParam();
  if (c.store)
    writeStore(*c.store);
  else
    pointAtMissingFolder();
  // Drops whatever was logged during setup, so the comparison below covers CheckFirewall alone.
  log_.take();

  // Starts at the opposite of the expected value, so the check passes only if CheckFirewall
  // assigns the result, also when it returns an error.
  bool enabled = !c.enabled;
  EXPECT_EQ(CheckFirewall(enabled), c.result);
  EXPECT_EQ(enabled, c.enabled);
  EXPECT_EQ(SummarizeRecords(log_.take()), c.records);
}

std::vector<CheckCase> CheckCases() {
  // A failure is logged twice, first by the manager for the step that failed and then by
  // CheckFirewall for the manager as a whole.
  const Records unavailable = {
      "E WindowsFirewallManager::init: get_LocalPolicy failed: " + kUnavailable,
      "E CheckFirewall: WindowsFirewallManager failed: " + kUnavailable};
  const std::string updater = Entry(Updater(), "Corvanta Client Updater", true);
  const std::string player = Entry(Player(), "Corvanta Client Player", true);
  // A missing exception is an answer and not an error: with a readable store the result is 0 even
  // when enabled is false. A malformed store is reported just like a missing folder. "Both" lists
  // the player first to show that the order of entries does not matter, and
  // "PlayerOfAnotherFolder" shows that the path has to match and the name is not enough.
  return {
      {.label = "NoStoreFolder",
       .store = std::nullopt,
       .result = platform::kFirewallServiceUnavailable,
       .enabled = false,
       .records = unavailable},
      {.label = "GarbageStore",
       .store = "[{",
       .result = platform::kFirewallServiceUnavailable,
       .enabled = false,
       .records = unavailable},
      {.label = "EmptyStore", .store = "[]", .result = 0, .enabled = false, .records = {}},
      {.label = "UpdaterOnly",
       .store = Store({updater}),
       .result = 0,
       .enabled = false,
       .records = {}},
      {.label = "PlayerOnly",
       .store = Store({player}),
       .result = 0,
       .enabled = false,
       .records = {}},
      {.label = "Both",
       .store = Store({player, updater}),
       .result = 0,
       .enabled = true,
       .records = {}},
      {.label = "UpdaterDisabled",
       .store = Store({Entry(Updater(), "Corvanta Client Updater", false), player}),
       .result = 0,
       .enabled = false,
       .records = {}},
      {.label = "PlayerDisabled",
       .store = Store({updater, Entry(Player(), "Corvanta Client Player", false)}),
       .result = 0,
       .enabled = false,
       .records = {}},
      {.label = "PlayerOfAnotherFolder",
       .store = Store(
           {updater, Entry("/opt/elsewhere/lib/Corvanta.exe", "Corvanta Client Player", true)}),
       .result = 0,
       .enabled = false,
       .records = {}},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         CheckFirewallTest,
                         ::testing::ValuesIn(CheckCases()),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                           // Names each test after its case instead of its index, so one case can
                           // be picked by a readable filter.
                           return std::string(info.param.label);
                         });

// The foreign entry is disabled and must stay so, in first place. The new ones are appended,
// updater before player, and CheckFirewall then has to accept what OpenFirewall wrote.
TEST_F(FirewallTest, OpenFirewallAddsBothExceptionsAndKeepsOtherEntries) {
  writeStore(Store({Entry("/opt/other/app", "Other", false)}));
  log_.take();

  EXPECT_EQ(OpenFirewall(), platform::kSOk);
  EXPECT_EQ(Describe(storePath()), "/opt/other/app|Other|off\n" + Updater() +
                                       "|Corvanta Client Updater|on\n" + Player() +
                                       "|Corvanta Client Player|on\n");
  EXPECT_EQ(SummarizeRecords(log_.take()), Records{});

  bool enabled = false;
  EXPECT_EQ(CheckFirewall(enabled), platform::kSOk);
  EXPECT_TRUE(enabled);
}

// The entry is found by its path, since its name differs. It keeps its position while name and
// state are replaced, and the missing player is appended after it.
TEST_F(FirewallTest, OpenFirewallEnablesADisabledExceptionInPlace) {
  writeStore(Store({Entry(Updater(), "Old name", false)}));
  EXPECT_EQ(OpenFirewall(), platform::kSOk);
  EXPECT_EQ(Describe(storePath()), Updater() + "|Corvanta Client Updater|on\n" + Player() +
                                       "|Corvanta Client Player|on\n");
}

// An enabled entry is accepted whatever its name, so unlike the disabled one above it is not
// renamed. The unchanged inode shows that the file was not replaced by an identical copy.
TEST_F(FirewallTest, OpenFirewallLeavesEnabledExceptionsUntouched) {
  writeStore(Store({Entry(Updater(), "Kept name", true), Entry(Player(), "Kept too", true)}));
  struct stat before {};
  ASSERT_EQ(stat(storePath().c_str(), &before), 0);
  const std::string content = ReadFileText(storePath());
  log_.take();

  EXPECT_EQ(OpenFirewall(), platform::kSOk);
  struct stat after {};
  ASSERT_EQ(stat(storePath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadFileText(storePath()), content);
  EXPECT_EQ(SummarizeRecords(log_.take()), Records{});
}

TEST_F(FirewallTest, OpenFirewallWithoutStoreFolderLogsAndCreatesNothing) {
  pointAtMissingFolder();
  log_.take();
  EXPECT_EQ(OpenFirewall(), platform::kFirewallServiceUnavailable);
  EXPECT_EQ(SummarizeRecords(log_.take()),
            (Records{"E WindowsFirewallManager::init: get_LocalPolicy failed: " + kUnavailable,
                     "E OpenFirewall: WindowsFirewallManager failed: " + kUnavailable}));
  // The missing folder must not be created as a side effect of the failed call.
  EXPECT_FALSE(fs::exists(folder_.path() / "absent"));
}

struct DeniedCase {
  const char* label;
  // Decides which add fails first, and so which path the log has to name.
  bool updater_listed;  // the updater's exception is there already; only the player's is added
  bool file_writable;
  bool folder_writable;
};

void PrintTo(const DeniedCase& c, std::ostream* out) {
  *out << c.label;
}

class OpenFirewallDeniedTest : public FirewallTest,
                               public ::testing::WithParamInterface<DeniedCase> {};

// The file is written while the folder is still writable, and the modes are set last. A folder
// meant to be read-only is not handed over, so the other user is neither its owner nor allowed to
// write in it.
TEST_P(OpenFirewallDeniedTest, LogsTheFailedAddForItsPathAndStopsThere) {
  const DeniedCase& c = GetParam();
  const std::string original =
      c.updater_listed ? Store({Entry(Updater(), "Corvanta Client Updater", true)}) : "[]";
  writeStore(original);
  GiveToUnprivilegedUser(storePath());
  ASSERT_EQ(chmod(storePath().c_str(), c.file_writable ? 0644 : 0444), 0);
  if (c.folder_writable)
    GiveToUnprivilegedUser(folder_.path());
  ASSERT_EQ(chmod(folder_.path().c_str(), c.folder_writable ? 0755 : 0555), 0);

  // The log is captured inside the callback, around the call itself. The returned text holds the
  // result code on its first line and one record on each line after it.
  const std::string outcome = RunUnprivileged([&] {
    LogCapture log;
    std::string text = std::to_string(OpenFirewall());
    for (const std::string& record : SummarizeRecords(log.take()))
      text += "\n" + record;
    return text;
  });
  // Restores write permission before the assertions on the outcome, so a failure among them cannot
  // leave the folder read-only.
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);

  // An updater that is already enabled needs no write, so the player's add is the first to fail.
  // Otherwise the updater's add fails and the player is never tried, which is why just one pair of
  // records is expected.
  const std::string failed_path = c.updater_listed ? Player() : Updater();
  EXPECT_EQ(outcome, kDenied + "\nE WindowsFirewallManager::addApp: Add failed: " + kDenied +
                         "\nE OpenFirewall: WindowsFirewallAddApp failed: " + kDenied + " " +
                         failed_path);
  EXPECT_EQ(ReadFileText(storePath()), original);
  // A refused write must not leave a temporary file beside the store.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

// In the read-only store cases the folder is writable, so replacing the file by a rename would be
// possible, yet the add has to be denied: the mode of the file itself counts. With a read-only
// folder a writable file does not help either.
const DeniedCase kDeniedCases[] = {
    {.label = "ReadOnlyStore",
     .updater_listed = false,
     .file_writable = false,
     .folder_writable = true},
    {.label = "ReadOnlyFolder",
     .updater_listed = false,
     .file_writable = true,
     .folder_writable = false},
    {.label = "ReadOnlyStoreWithUpdaterListed",
     .updater_listed = true,
     .file_writable = false,
     .folder_writable = true},
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         OpenFirewallDeniedTest,
                         ::testing::ValuesIn(kDeniedCases),
                         [](const ::testing::TestParamInfo<DeniedCase>& info) {
                           return std::string(info.param.label);
                         });

// With mode 0 the store cannot even be opened, so the failure already appears in the manager's
// init and carries the unavailable code, not the access denied code of a refused add.
TEST_F(FirewallTest, OpenFirewallOnUnreadableStoreReportsTheServiceUnavailable) {
  writeStore("[]");
  ASSERT_EQ(chmod(storePath().c_str(), 0), 0);
  const std::string outcome = RunUnprivileged([&] {
    LogCapture log;
    std::string text = std::to_string(OpenFirewall());
    for (const std::string& record : SummarizeRecords(log.take()))
      text += "\n" + record;
    return text;
  });
  EXPECT_EQ(outcome, kUnavailable + "\nE WindowsFirewallManager::init: get_LocalPolicy failed: " +
                         kUnavailable +
                         "\nE OpenFirewall: WindowsFirewallManager failed: " + kUnavailable);
}

// An empty name is reported as a failed string allocation, hence the out-of-memory code. The
// manager is initialized properly here, so the name is the one thing that can fail.
TEST_F(FirewallTest, AddAppWithAnEmptyNameFailsBeforeTouchingTheStore) {
  writeStore("[]");
  WindowsFirewallManager manager;
  ASSERT_EQ(manager.init(), platform::kSOk);
  log_.take();
  EXPECT_EQ(manager.addApp("/opt/a/app", ""), platform::kEOutOfMemory);
  EXPECT_EQ(SummarizeRecords(log_.take()),
            Records{"E WindowsFirewallManager::addApp: SysAllocString failed: " +
                    std::to_string(platform::kEOutOfMemory)});
  EXPECT_EQ(ReadFileText(storePath()), "[]");
}

// init is deliberately not called. isAppEnabled still sets its output to false before failing.
// addApp begins by asking isAppEnabled, so its failure adds two records, and three appear for the
// two calls.
TEST_F(FirewallTest, ManagerWithoutProfileFailsEveryQuery) {
  WindowsFirewallManager manager;
  log_.take();
  bool enabled = true;
  EXPECT_EQ(manager.isAppEnabled(Updater(), enabled), platform::kEPointer);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(manager.addApp(Updater(), "Corvanta Client Updater"), platform::kEPointer);
  const std::string code = std::to_string(platform::kEPointer);
  EXPECT_EQ(
      SummarizeRecords(log_.take()),
      (Records{"E WindowsFirewallManager::isAppEnabled: get_AuthorizedApplications failed: " + code,
               "E WindowsFirewallManager::isAppEnabled: get_AuthorizedApplications failed: " + code,
               "E WindowsFirewallManager::addApp: WindowsFirewallAppIsEnabled failed: " + code}));
  EXPECT_FALSE(fs::exists(storePath()));
}

}  // namespace
