// CheckFirewall and OpenFirewall against a fake Windows Firewall: which exceptions they look at
// and add, for the running executable and the player beside it, and what they log.

#include "system/firewall.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/path.hpp>

#include "app/core/folders.h"
#include "tests/support/log_capture.h"
#include "tests/support/record_summary.h"
#include "tests/system/fake_firewall_com_win.h"

namespace {

using Strings = std::vector<std::string>;
using Entries = std::vector<FakeEntry>;

// Paths and names are wide here because the firewall interfaces take BSTRs. They are converted
// only for the call list and the log records.
const std::wstring kUpdaterName = L"Corvanta Client Updater";
const std::wstring kPlayerName = L"Corvanta Client Player";

std::wstring Updater() {
  return GetExecutablePath().native();
}

std::wstring Player() {
  return GetPlayerPath(GetProgramFolder()).native();
}

// A path as the records write it.
std::string Text(const std::wstring& path) {
  return boost::filesystem::path(path).string();
}

// HRESULT is a signed type, so failure codes appear as negative decimals: Failure("get_Enabled",
// E_ACCESSDENIED) gives "get_Enabled failed: -2147024891".
std::string Failure(const std::string& step, HRESULT code) {
  return step + " failed: " + std::to_string(code);
}

// Flattens the pieces into one list in the order given, so an expected call sequence can be put
// together from the named parts below.
Strings Join(std::initializer_list<Strings> parts) {
  Strings joined;
  for (const Strings& part : parts)
    joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// Every sequence that gets past the manager's init starts with these three calls. When
// get_LocalPolicy fails, the last one is not made.
const Strings kInit = {"CoCreateInstance NetFwMgr", "get_LocalPolicy", "get_CurrentProfile"};

// isAppEnabled of `path` up to the lookup, and with the state read.
Strings Lookup(const std::wstring& path) {
  // A path that is not listed ends at Item, so this alone is the whole sequence for a missing
  // exception. A listed one goes on to get_Enabled, as in Check.
  return {"get_AuthorizedApplications", "SysAllocString " + Utf8(path), "Item " + Utf8(path)};
}
Strings Check(const std::wstring& path) {
  return Join({Lookup(path), {"get_Enabled"}});
}
// addApp's steps after its first check, up to Add.
Strings Addition(const std::wstring& path, const std::wstring& name) {
  // Each string is allocated just before the setter that takes it, and Add comes last, once the
  // new object is complete. No step sets the enabled state, which is why addApp reads it back
  // afterwards with another Check.
  return {"get_AuthorizedApplications",
          "CoCreateInstance NetFwAuthorizedApplication",
          "SysAllocString " + Utf8(path),
          "put_ProcessImageFileName " + Utf8(path),
          "SysAllocString " + Utf8(name),
          "put_Name " + Utf8(name),
          "Add " + Utf8(path)};
}

// An RPC error wrapped as an HRESULT, 0x800706D9, which the cases below return from
// get_LocalPolicy.
const HRESULT kServiceStopped = HRESULT_FROM_WIN32(EPT_S_NOT_REGISTERED);

// The defaults let a case name only what matters to it. Designated initializers must follow the
// order of declaration, so moving a field means reordering the cases as well.
struct FirewallCase {
  std::string label;
  Entries entries = {};
  std::vector<FakeFault> faults = {};
  bool keep_disabled = false;
  HRESULT result = S_OK;
  bool enabled = false;  // CheckFirewall only
  Strings records = {};
  // Compared as a whole and in order, so an extra, missing or moved firewall call fails the case.
  Strings calls = {};
  Entries entries_after = {};  // OpenFirewall only
};

void PrintTo(const FirewallCase& c, std::ostream* out) {
  *out << c.label;
}

// Shared by both suites. GoogleTest needs labels that are unique within a suite and consist of
// letters and digits.
std::string Label(const ::testing::TestParamInfo<FirewallCase>& info) {
  return info.param.label;
}

// A fake firewall in place of the system's, set up as the case says; at the end every reference
// and every BSTR must be back.
class FirewallTest : public ::testing::TestWithParam<FirewallCase> {
 protected:
  // The fake is filled before the test body runs, and entries go in as listed, because the order
  // of the entries is compared after OpenFirewall.
  void SetUp() override {
    for (const FakeEntry& entry : GetParam().entries)
      firewall_.addEntry(entry);
    for (const FakeFault& fault : GetParam().faults)
      firewall_.addFault(fault);
    if (GetParam().keep_disabled)
      firewall_.keepAddedEntriesDisabled();
  }
  // Runs for the failing cases too, so each early return has to release what it acquired.
  // Comparing with an empty list prints what was left over.
  void TearDown() override { EXPECT_EQ(firewall_.outstanding(), Strings{}); }

  FakeFirewall firewall_;
  LogCapture log_;
};

using CheckFirewallTest = FirewallTest;

TEST_P(CheckFirewallTest, EnabledOnlyWhenBothExceptionsAreListedAndEnabled) {
  const FirewallCase& c = GetParam();
  // Begins with the wrong value, so a CheckFirewall that fails without assigning the result is
  // noticed.
  bool enabled = !c.enabled;
  EXPECT_EQ(CheckFirewall(enabled), c.result);
  EXPECT_EQ(enabled, c.enabled);
  EXPECT_EQ(SummarizeRecords(log_.take()), c.records);
  EXPECT_EQ(firewall_.takeCalls(), c.calls);
}

std::vector<FirewallCase> CheckCases() {
  // The paths are those of the running test program, which is what CheckFirewall looks up. The
  // disabled variants differ only in their state.
  const FakeEntry updater = {Updater(), kUpdaterName, VARIANT_TRUE};
  const FakeEntry player = {Player(), kPlayerName, VARIANT_TRUE};
  const FakeEntry updater_disabled = {Updater(), kUpdaterName, VARIANT_FALSE};
  const FakeEntry player_disabled = {Player(), kPlayerName, VARIANT_FALSE};
  // The updater is looked up first even when the player is listed first, and the first missing,
  // disabled or unreadable exception ends the check. A fault without an occurrence hits the first
  // matching call, here the updater's state. With .occurrence = 2 the updater's get_Enabled
  // succeeds and the player's fails. A failed read is logged with the path concerned, while a
  // missing or disabled exception is not logged at all.
  return {
      {.label = "Both",
       .entries = {player, updater},
       .result = S_OK,
       .enabled = true,
       .calls = Join({kInit, Check(Updater()), Check(Player())})},
      // The player is not looked at.
      {.label = "UpdaterMissing",
       .entries = {player},
       .result = S_OK,
       .enabled = false,
       .calls = Join({kInit, Lookup(Updater())})},
      {.label = "UpdaterDisabled",
       .entries = {updater_disabled, player},
       .result = S_OK,
       .enabled = false,
       .calls = Join({kInit, Check(Updater())})},
      {.label = "PlayerMissing",
       .entries = {updater},
       .result = S_OK,
       .enabled = false,
       .calls = Join({kInit, Check(Updater()), Lookup(Player())})},
      {.label = "PlayerDisabled",
       .entries = {updater, player_disabled},
       .result = S_OK,
       .enabled = false,
       .calls = Join({kInit, Check(Updater()), Check(Player())})},
      {.label = "ServiceStopped",
       .entries = {updater, player},
       .faults = {{.call = "get_LocalPolicy", .code = kServiceStopped}},
       .result = kServiceStopped,
       .enabled = false,
       .records = {"E WindowsFirewallManager::init: " + Failure("get_LocalPolicy", kServiceStopped),
                   "E CheckFirewall: " + Failure("WindowsFirewallManager", kServiceStopped)},
       .calls = {"CoCreateInstance NetFwMgr", "get_LocalPolicy"}},
      {.label = "UpdaterUnreadable",
       .entries = {updater, player},
       .faults = {{.call = "get_Enabled", .code = E_ACCESSDENIED}},
       .result = E_ACCESSDENIED,
       .enabled = false,
       .records = {"E WindowsFirewallManager::isAppEnabled: " +
                       Failure("get_Enabled", E_ACCESSDENIED),
                   "E CheckFirewall: " + Failure("isAppEnabled", E_ACCESSDENIED) + " " +
                       Text(Updater())},
       .calls = Join({kInit, Check(Updater())})},
      {.label = "PlayerUnreadable",
       .entries = {updater, player},
       .faults = {{.call = "get_Enabled", .occurrence = 2, .code = E_ACCESSDENIED}},
       .result = E_ACCESSDENIED,
       .enabled = false,
       .records = {"E WindowsFirewallManager::isAppEnabled: " +
                       Failure("get_Enabled", E_ACCESSDENIED),
                   "E CheckFirewall: " + Failure("isAppEnabled", E_ACCESSDENIED) + " " +
                       Text(Player())},
       .calls = Join({kInit, Check(Updater()), Check(Player())})},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckFirewallTest, ::testing::ValuesIn(CheckCases()), Label);

using OpenFirewallTest = FirewallTest;

// The remaining entries are compared as well as the calls, so an exception added before a failure
// is seen to stay, and foreign entries are seen to be untouched.
TEST_P(OpenFirewallTest, AddsWhatIsMissingAndStopsAtTheFirstFailure) {
  const FirewallCase& c = GetParam();
  EXPECT_EQ(OpenFirewall(), c.result);
  EXPECT_EQ(SummarizeRecords(log_.take()), c.records);
  EXPECT_EQ(firewall_.takeCalls(), c.calls);
  EXPECT_EQ(firewall_.entries(), c.entries_after);
}

std::vector<FirewallCase> OpenCases() {
  // Belongs to neither program and is disabled, so a change to its state or position would show in
  // entries_after.
  const FakeEntry other = {L"C:\\Other\\other.exe", L"Other", VARIANT_FALSE};
  const FakeEntry updater = {Updater(), kUpdaterName, VARIANT_TRUE};
  const FakeEntry player = {Player(), kPlayerName, VARIANT_TRUE};
  // Carries another name as well, to show that adding under the same path replaces the entry where
  // it stands and does not append a second one.
  const FakeEntry updater_disabled = {Updater(), L"Old name", VARIANT_FALSE};
  const std::string denied = std::to_string(E_ACCESSDENIED);
  // For "NoneListed" each program takes 3 lookup calls, 7 to add and 4 to read the state back,
  // which with the 3 of init makes 31. "UpdaterAddDenied" ends after 3 + 3 + 7 = 13 calls, at the
  // refused Add and without a read-back. "StillDisabledAfterAdd" makes the same calls as
  // "NoneListed": an exception that stays disabled is logged but is no failure, so the player is
  // still added and the result is S_OK.
  return {
      // Nothing is added and nothing logged.
      {.label = "BothEnabled",
       .entries = {updater, player},
       .result = S_OK,
       .calls = Join({kInit, Check(Updater()), Check(Player())}),
       .entries_after = {updater, player}},
      {.label = "NoneListed",
       .entries = {other},
       .result = S_OK,
       .calls = Join({kInit, Lookup(Updater()), Addition(Updater(), kUpdaterName), Check(Updater()),
                      Lookup(Player()), Addition(Player(), kPlayerName), Check(Player())}),
       .entries_after = {other, updater, player}},
      {.label = "UpdaterDisabled",
       .entries = {updater_disabled, player},
       .result = S_OK,
       .calls = Join({kInit, Check(Updater()), Addition(Updater(), kUpdaterName), Check(Updater()),
                      Check(Player())}),
       .entries_after = {updater, player}},
      // The player's exception is not attempted.
      {.label = "UpdaterAddDenied",
       .entries = {},
       .faults = {{.call = "Add", .code = E_ACCESSDENIED}},
       .result = E_ACCESSDENIED,
       .records = {"E WindowsFirewallManager::addApp: Add failed: " + denied,
                   "E OpenFirewall: WindowsFirewallAddApp failed: " + denied + " " +
                       Text(Updater())},
       .calls = Join({kInit, Lookup(Updater()), Addition(Updater(), kUpdaterName)}),
       .entries_after = {}},
      {.label = "PlayerAddDenied",
       .entries = {updater},
       .faults = {{.call = "Add", .code = E_ACCESSDENIED}},
       .result = E_ACCESSDENIED,
       .records = {"E WindowsFirewallManager::addApp: Add failed: " + denied,
                   "E OpenFirewall: WindowsFirewallAddApp failed: " + denied + " " +
                       Text(Player())},
       .calls = Join({kInit, Check(Updater()), Lookup(Player()), Addition(Player(), kPlayerName)}),
       .entries_after = {updater}},
      {.label = "StillDisabledAfterAdd",
       .entries = {},
       .keep_disabled = true,
       .result = S_OK,
       .records = {"E WindowsFirewallManager::addApp: Could not enable firewall application "
                   "exception, try running as administrator.",
                   "E WindowsFirewallManager::addApp: Could not enable firewall application "
                   "exception, try running as administrator."},
       .calls = Join({kInit, Lookup(Updater()), Addition(Updater(), kUpdaterName), Check(Updater()),
                      Lookup(Player()), Addition(Player(), kPlayerName), Check(Player())}),
       .entries_after = {{Updater(), kUpdaterName, VARIANT_FALSE},
                         {Player(), kPlayerName, VARIANT_FALSE}}},
      {.label = "ServiceStopped",
       .entries = {},
       .faults = {{.call = "get_LocalPolicy", .code = kServiceStopped}},
       .result = kServiceStopped,
       .records = {"E WindowsFirewallManager::init: " + Failure("get_LocalPolicy", kServiceStopped),
                   "E OpenFirewall: " + Failure("WindowsFirewallManager", kServiceStopped)},
       .calls = {"CoCreateInstance NetFwMgr", "get_LocalPolicy"},
       .entries_after = {}},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFirewallTest, ::testing::ValuesIn(OpenCases()), Label);

}  // namespace
