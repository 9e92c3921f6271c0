// WindowsFirewallManager's steps against a fake Windows Firewall: each step failing in turn, with
// the record it logs and the code it returns, the calls made up to there, and every reference and
// BSTR given back at the end.

#include "system/windows_firewall_manager.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "tests/support/record_summary.h"
#include "tests/system/fake_firewall_com_win.h"

namespace {

using Strings = std::vector<std::string>;
using Entries = std::vector<FakeEntry>;

// The same path twice: wide as the manager takes it and as entries hold it, narrow as the fake
// writes it into its list of calls. The two must stay in step, or the expected calls no longer
// match.
const std::wstring kPath = L"C:\\Program Files\\Corvanta\\Corvanta Updater.exe";
const std::string kPathText = "C:\\Program Files\\Corvanta\\Corvanta Updater.exe";
// addApp takes the name as UTF-8 and the entry holds it as UTF-16, so the expected calls use this
// form and the expected entries use kWideName.
const std::string kName = "Corvanta Client Updater";
const std::wstring kWideName = L"Corvanta Client Updater";

// The name differs from kName on purpose: an entry that still says "Old name" after addApp was
// left alone, and one that says kWideName was written by Add.
const FakeEntry kEnabled = {kPath, L"Old name", VARIANT_TRUE};
const FakeEntry kDisabled = {kPath, L"Old name", VARIANT_FALSE};
// Enabled, but under another path. A lookup that took just any entry would answer "enabled" in the
// NotListed case, which expects false.
const FakeEntry kOther = {L"C:\\Other\\other.exe", L"Other", VARIANT_TRUE};

// The code appears as a signed decimal because HRESULT is a signed 32-bit type: Failure("Add",
// E_ACCESSDENIED), with 0x80070005, gives "Add failed: -2147024891".
std::string Failure(const std::string& step, HRESULT code) {
  return step + " failed: " + std::to_string(code);
}
// This prefix and the two below tell which method logged a record. That matters for addApp, which
// calls isAppEnabled: a failed check leaves one record from each of them.
std::string InInit(const std::string& message) {
  return "E WindowsFirewallManager::init: " + message;
}
std::string InQuery(const std::string& message) {
  return "E WindowsFirewallManager::isAppEnabled: " + message;
}
std::string InAdd(const std::string& message) {
  return "E WindowsFirewallManager::addApp: " + message;
}

// Constants below are built with this while the program starts, in the order they are written, so
// a list passed to it from this file has to be defined further up than its user.
Strings Join(std::initializer_list<Strings> parts) {
  Strings joined;
  for (const Strings& part : parts)
    joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// The fake notes a call even when it is told to fail it, so a case that fails at
// get_CurrentProfile expects this same full list.
const Strings kInitCalls = {"CoCreateInstance NetFwMgr", "get_LocalPolicy", "get_CurrentProfile"};
// isAppEnabled up to the lookup, and with the state read.
const Strings kLookup = {"get_AuthorizedApplications", "SysAllocString " + kPathText,
                         "Item " + kPathText};
// Four calls for a listed path. For a path that is not found kLookup alone is the whole trace, as
// there is no entry whose state could be read.
const Strings kCheck = Join({kLookup, {"get_Enabled"}});
// addApp after its first check, up to Add.
const Strings kAddition = {"get_AuthorizedApplications",
                           "CoCreateInstance NetFwAuthorizedApplication",
                           "SysAllocString " + kPathText,
                           "put_ProcessImageFileName " + kPathText,
                           "SysAllocString " + kName,
                           "put_Name " + kName,
                           "Add " + kPathText};

// A fake firewall in place of the system's for each test; at its end every reference and every
// BSTR handed to the manager must be back.
class ManagerTest : public ::testing::Test {
 protected:
  // Runs after the test body has returned, so a manager local to the body has already released its
  // profile. A manager kept as a fixture member would still hold it here and fail this check.
  void TearDown() override { EXPECT_EQ(firewall_.outstanding(), Strings{}); }

  // The faults passed here are in force from the first call on, init included. Tests of the later
  // methods pass an empty list and add their faults once init has succeeded.
  void setUpFirewall(const Entries& entries, const std::vector<FakeFault>& faults) {
    for (const FakeEntry& entry : entries)
      firewall_.addEntry(entry);
    for (const FakeFault& fault : faults)
      firewall_.addFault(fault);
  }

  FakeFirewall firewall_;
  // Constructing the capture drops records left from before, and take() empties the store, so a
  // list read in a test holds just what was logged since the previous take().
  LogCapture log_;
};

// Gives each case its readable test name, such as
// "Cases/InitTest.StopsAtTheFirstFailingStepAndKeepsOnlyTheProfile/ServiceStopped". GoogleTest
// accepts only letters, digits and underscores here and needs the names within one suite to be
// unique, so labels must keep to that.
template <typename Case>
std::string Label(const ::testing::TestParamInfo<Case>& info) {
  return info.param.label;
}

// The cases name their fields, and C++ wants such initializers in the order of declaration, so
// moving a field here means reordering the tables too. Both lists are compared whole: an extra
// record or call fails a case just as a missing one does.
struct InitCase {
  const char* label;
  std::vector<FakeFault> faults;
  HRESULT result;
  Strings records;
  Strings calls;
};

// Without this overload GoogleTest would describe a failing case by the raw bytes of the struct.
// It is found through the namespace of its argument, so it has to stay beside the type.
void PrintTo(const InitCase& c, std::ostream* out) {
  *out << c.label;
}

class InitTest : public ManagerTest, public ::testing::WithParamInterface<InitCase> {};

// init creates the manager object, asks it for the local policy and asks that for the current
// profile. A case's expected calls end with the failing step, which shows that nothing further was
// tried.
TEST_P(InitTest, StopsAtTheFirstFailingStepAndKeepsOnlyTheProfile) {
  const InitCase& c = GetParam();
  // The faults must be set before init, since init is the method that has to meet them.
  setUpFirewall({}, c.faults);
  {
    // References are counted while this object still lives, which shows what init itself keeps.
    // TearDown counts again after the destructor, so the profile held on success must be given
    // back by then.
    WindowsFirewallManager manager;
    EXPECT_EQ(manager.init(), c.result);
    EXPECT_EQ(SummarizeRecords(log_.take()), c.records);
    EXPECT_EQ(firewall_.takeCalls(), c.calls);
    // The manager and the policy are released before init returns; the profile is kept on
    // success only.
    EXPECT_EQ(firewall_.outstanding(),
              SUCCEEDED(c.result) ? Strings{"INetFwProfile x1"} : Strings{});
  }
}

// The RPC error for an endpoint that is not registered, 0x800706D9 as an HRESULT. It stands for a
// firewall service that does not answer, and init has to pass it on unchanged.
const HRESULT kServiceStopped = HRESULT_FROM_WIN32(EPT_S_NOT_REGISTERED);

// Each step is tried with a plain failure and with S_OK but no object. The second must become
// E_POINTER: for PolicyWithoutObject the record reads "get_LocalPolicy failed: -2147467261",
// although the call itself reported success. S_FALSE with an object is the opposite case. It
// counts as success, so init keeps the profile, logs nothing and returns S_FALSE; a test for S_OK
// alone would turn it into a failure.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    InitTest,
    ::testing::ValuesIn(std::vector<InitCase>{
        {.label = "Opens", .faults = {}, .result = S_OK, .records = {}, .calls = kInitCalls},
        {.label = "ManagerNotRegistered",
         .faults = {{.call = "CoCreateInstance", .code = REGDB_E_CLASSNOTREG}},
         .result = REGDB_E_CLASSNOTREG,
         .records = {InInit(Failure("CoCreateInstance", REGDB_E_CLASSNOTREG))},
         .calls = {"CoCreateInstance NetFwMgr"}},
        {.label = "ManagerCreatedWithoutObject",
         .faults = {{.call = "CoCreateInstance", .code = S_OK, .no_object = true}},
         .result = E_POINTER,
         .records = {InInit(Failure("CoCreateInstance", E_POINTER))},
         .calls = {"CoCreateInstance NetFwMgr"}},
        {.label = "ServiceStopped",
         .faults = {{.call = "get_LocalPolicy", .code = kServiceStopped}},
         .result = kServiceStopped,
         .records = {InInit(Failure("get_LocalPolicy", kServiceStopped))},
         .calls = {"CoCreateInstance NetFwMgr", "get_LocalPolicy"}},
        {.label = "PolicyWithoutObject",
         .faults = {{.call = "get_LocalPolicy", .code = S_OK, .no_object = true}},
         .result = E_POINTER,
         .records = {InInit(Failure("get_LocalPolicy", E_POINTER))},
         .calls = {"CoCreateInstance NetFwMgr", "get_LocalPolicy"}},
        {.label = "ProfileDenied",
         .faults = {{.call = "get_CurrentProfile", .code = E_ACCESSDENIED}},
         .result = E_ACCESSDENIED,
         .records = {InInit(Failure("get_CurrentProfile", E_ACCESSDENIED))},
         .calls = kInitCalls},
        {.label = "ProfileWithoutObject",
         .faults = {{.call = "get_CurrentProfile", .code = S_OK, .no_object = true}},
         .result = E_POINTER,
         .records = {InInit(Failure("get_CurrentProfile", E_POINTER))},
         .calls = kInitCalls},
        {.label = "ProfileWithAnotherSuccessCode",
         .faults = {{.call = "get_CurrentProfile", .code = S_FALSE}},
         .result = S_FALSE,
         .records = {},
         .calls = kInitCalls},
    }),
    Label<InitCase>);

// Repeating init replaces the profile. If the first were not released, two references would be
// outstanding here instead of one.
TEST_F(ManagerTest, ASecondInitReleasesTheFirstProfile) {
  WindowsFirewallManager manager;
  ASSERT_EQ(manager.init(), S_OK);
  ASSERT_EQ(manager.init(), S_OK);
  EXPECT_EQ(firewall_.outstanding(), Strings{"INetFwProfile x1"});
  // The two successful calls above have used up occurrences 1 and 2 of get_LocalPolicy, so the
  // third init is the one that fails.
  firewall_.addFault({.call = "get_LocalPolicy", .occurrence = 3, .code = kServiceStopped});
  EXPECT_EQ(manager.init(), kServiceStopped);
  // A failed init does not fall back to the earlier profile. The manager is left without one, and
  // queries fail until another init succeeds.
  EXPECT_EQ(firewall_.outstanding(), Strings{});
}

// init is not called, so the manager has no profile. Both methods must notice this before they
// reach the firewall, which is why the list of calls stays empty.
TEST_F(ManagerTest, WithoutAProfileEveryQueryFails) {
  WindowsFirewallManager manager;
  // Starts as true so that the check below proves the failing query resets it.
  bool enabled = true;
  EXPECT_EQ(manager.isAppEnabled(kPath, enabled), E_POINTER);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(manager.addApp(kPath, kName), E_POINTER);
  // Three records for two calls: the first comes from isAppEnabled above, the other two from
  // addApp, whose own check logs its failing step before addApp logs that the check failed with
  // the same code.
  EXPECT_EQ(SummarizeRecords(log_.take()),
            (Strings{InQuery(Failure("get_AuthorizedApplications", E_POINTER)),
                     InQuery(Failure("get_AuthorizedApplications", E_POINTER)),
                     InAdd(Failure("WindowsFirewallAppIsEnabled", E_POINTER))}));
  EXPECT_EQ(firewall_.takeCalls(), Strings{});
}

// The entries serve both as the starting state and as the expected final state, because a query
// may not change the firewall. The enabled field is the expected answer and is false in every
// failing case.
struct QueryCase {
  const char* label;
  Entries entries;
  std::vector<FakeFault> faults;
  HRESULT result;
  bool enabled;
  Strings records;
  Strings calls;
};

void PrintTo(const QueryCase& c, std::ostream* out) {
  *out << c.label;
}

class IsAppEnabledTest : public ManagerTest, public ::testing::WithParamInterface<QueryCase> {};

// The answer, the returned code, the records and the calls are checked together, so a right answer
// reached by a different route still fails.
TEST_P(IsAppEnabledTest, ReportsTheEntryOrTheFailingStep) {
  const QueryCase& c = GetParam();
  setUpFirewall(c.entries, {});
  WindowsFirewallManager manager;
  ASSERT_EQ(manager.init(), S_OK);
  // Drops the three calls made by init, so the expected lists begin with
  // get_AuthorizedApplications.
  firewall_.takeCalls();
  // Added only now, so that init above runs undisturbed and the faults meet the query alone.
  for (const FakeFault& fault : c.faults)
    firewall_.addFault(fault);

  // Starts as the opposite of the expected answer: where false is expected it starts as true. A
  // query that returned without writing its result would be caught in each case.
  bool enabled = !c.enabled;
  EXPECT_EQ(manager.isAppEnabled(kPath, enabled), c.result);
  EXPECT_EQ(enabled, c.enabled);
  EXPECT_EQ(SummarizeRecords(log_.take()), c.records);
  EXPECT_EQ(firewall_.takeCalls(), c.calls);
  EXPECT_EQ(firewall_.entries(), c.entries);
}

// The steps treat failure differently. If Item fails, even with E_ACCESSDENIED, the query succeeds
// with "not enabled", while a failing get_Enabled is returned and logged. SysAllocString faults
// carry no code because that function can only return null; the manager itself turns this into
// E_OUTOFMEMORY. The value 1 has its own case because VARIANT_TRUE is -1: comparing with
// VARIANT_TRUE would call that entry disabled.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    IsAppEnabledTest,
    ::testing::ValuesIn(std::vector<QueryCase>{
        {.label = "ListedAndEnabled",
         .entries = {kOther, kEnabled},
         .faults = {},
         .result = S_OK,
         .enabled = true,
         .records = {},
         .calls = kCheck},
        {.label = "ListedAndDisabled",
         .entries = {kDisabled},
         .faults = {},
         .result = S_OK,
         .enabled = false,
         .records = {},
         .calls = kCheck},
        // Only VARIANT_FALSE means disabled.
        {.label = "ListedWithAnyOtherValue",
         .entries = {{kPath, L"Old name", 1}},
         .faults = {},
         .result = S_OK,
         .enabled = true,
         .records = {},
         .calls = kCheck},
        {.label = "NotListed",
         .entries = {kOther},
         .faults = {},
         .result = S_OK,
         .enabled = false,
         .records = {},
         .calls = kLookup},
        {.label = "ListDenied",
         .entries = {kEnabled},
         .faults = {{.call = "get_AuthorizedApplications", .code = E_ACCESSDENIED}},
         .result = E_ACCESSDENIED,
         .enabled = false,
         .records = {InQuery(Failure("get_AuthorizedApplications", E_ACCESSDENIED))},
         .calls = {"get_AuthorizedApplications"}},
        {.label = "ListWithoutObject",
         .entries = {kEnabled},
         .faults = {{.call = "get_AuthorizedApplications", .code = S_OK, .no_object = true}},
         .result = E_POINTER,
         .enabled = false,
         .records = {InQuery(Failure("get_AuthorizedApplications", E_POINTER))},
         .calls = {"get_AuthorizedApplications"}},
        {.label = "PathNotAllocated",
         .entries = {kEnabled},
         .faults = {{.call = "SysAllocString"}},
         .result = E_OUTOFMEMORY,
         .enabled = false,
         .records = {InQuery(Failure("SysAllocString", E_OUTOFMEMORY))},
         .calls = {"get_AuthorizedApplications", "SysAllocString " + kPathText}},
        // Whatever makes the lookup fail, the path counts as not listed.
        {.label = "LookupDenied",
         .entries = {kEnabled},
         .faults = {{.call = "Item", .code = E_ACCESSDENIED}},
         .result = S_OK,
         .enabled = false,
         .records = {},
         .calls = kLookup},
        {.label = "LookupWithoutObject",
         .entries = {kEnabled},
         .faults = {{.call = "Item", .code = S_OK, .no_object = true}},
         .result = S_OK,
         .enabled = false,
         .records = {},
         .calls = kLookup},
        {.label = "StateUnreadable",
         .entries = {kEnabled},
         .faults = {{.call = "get_Enabled", .code = E_FAIL}},
         .result = E_FAIL,
         .enabled = false,
         .records = {InQuery(Failure("get_Enabled", E_FAIL))},
         .calls = kCheck},
        {.label = "StateWithAnotherSuccessCode",
         .entries = {kEnabled},
         .faults = {{.call = "get_Enabled", .code = S_FALSE}},
         .result = S_FALSE,
         .enabled = true,
         .records = {},
         .calls = kCheck},
    }),
    Label<QueryCase>);

// Unlike in QueryCase, the expected final entries are given separately, since an addition changes
// the list.
struct AddCase {
  const char* label;
  Entries entries;
  std::vector<FakeFault> faults;
  // The default lets most cases leave the name out; only those about the name's own text set it.
  std::string name = kName;
  // The firewall leaves added entries disabled.
  bool keep_disabled = false;
  HRESULT result;
  Strings records;
  Strings calls;
  Entries entries_after;
};

void PrintTo(const AddCase& c, std::ostream* out) {
  *out << c.label;
}

class AddAppTest : public ManagerTest, public ::testing::WithParamInterface<AddCase> {};

// addApp checks first and stops there if the path is already enabled. Otherwise it fetches the
// list again, creates an application object, sets its path and name, adds it and checks once more.
// For Missing that makes 3 + 7 + 4 = 14 calls: the lookup that finds nothing, the addition, and a
// check that now reads the new entry's state.
TEST_P(AddAppTest, AddsWhatIsNotEnabledOrStopsAtTheFailingStep) {
  const AddCase& c = GetParam();
  setUpFirewall(c.entries, {});
  // Makes Add succeed without the entry becoming enabled, which only the second check can
  // discover.
  if (c.keep_disabled)
    firewall_.keepAddedEntriesDisabled();
  WindowsFirewallManager manager;
  ASSERT_EQ(manager.init(), S_OK);
  firewall_.takeCalls();
  // Set after init, so a CoCreateInstance fault strikes the creation of the application object and
  // not that of the firewall manager.
  for (const FakeFault& fault : c.faults)
    firewall_.addFault(fault);

  EXPECT_EQ(manager.addApp(kPath, c.name), c.result);
  EXPECT_EQ(SummarizeRecords(log_.take()), c.records);
  EXPECT_EQ(firewall_.takeCalls(), c.calls);
  // Shows whether the list was touched: a failure before or in Add must leave it as it was, while
  // one in the second check comes too late for that.
  EXPECT_EQ(firewall_.entries(), c.entries_after);
}

// What a successful addition leaves behind: the new name, and enabled although addApp makes no
// call to set that state.
const FakeEntry kAdded = {kPath, kWideName, VARIANT_TRUE};

// addApp up to the BSTR of the name, for a name that converts to empty text.
const Strings kUpToEmptyName = Join(
    {kLookup,
     {"get_AuthorizedApplications", "CoCreateInstance NetFwAuthorizedApplication",
      "SysAllocString " + kPathText, "put_ProcessImageFileName " + kPathText, "SysAllocString "}});

// The occurrence picks the phase of addApp that fails. For get_AuthorizedApplications, 1 is the
// first check, 2 the addition and 3 the second check; for SysAllocString, 1 is the path in the
// first check, 2 the path in the addition and 3 the name. RecheckFails returns an error although
// the entry stays listed: nothing is rolled back. StillDisabledAfterAdd returns S_OK and logs an
// error, so the code alone does not tell a caller that the exception works. A name with bytes that
// are not UTF-8 is handled like an empty one and stops before put_Name.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    AddAppTest,
    ::testing::ValuesIn(std::vector<AddCase>{
        {.label = "AlreadyEnabled",
         .entries = {kEnabled},
         .faults = {},
         .result = S_OK,
         .records = {},
         .calls = kCheck,
         .entries_after = {kEnabled}},
        {.label = "Missing",
         .entries = {kOther},
         .faults = {},
         .result = S_OK,
         .records = {},
         .calls = Join({kLookup, kAddition, kCheck}),
         .entries_after = {kOther, kAdded}},
        // The firewall decides what becomes of the listed entry; this one replaces it.
        {.label = "ListedButDisabled",
         .entries = {kDisabled},
         .faults = {},
         .result = S_OK,
         .records = {},
         .calls = Join({kCheck, kAddition, kCheck}),
         .entries_after = {kAdded}},
        {.label = "StillDisabledAfterAdd",
         .entries = {},
         .faults = {},
         .keep_disabled = true,
         .result = S_OK,
         .records = {InAdd("Could not enable firewall application exception, try running as "
                           "administrator.")},
         .calls = Join({kLookup, kAddition, kCheck}),
         .entries_after = {{kPath, kWideName, VARIANT_FALSE}}},
        {.label = "FirstCheckFails",
         .entries = {},
         .faults = {{.call = "get_AuthorizedApplications", .code = E_ACCESSDENIED}},
         .result = E_ACCESSDENIED,
         .records = {InQuery(Failure("get_AuthorizedApplications", E_ACCESSDENIED)),
                     InAdd(Failure("WindowsFirewallAppIsEnabled", E_ACCESSDENIED))},
         .calls = {"get_AuthorizedApplications"},
         .entries_after = {}},
        {.label = "FirstCheckOutOfMemory",
         .entries = {},
         .faults = {{.call = "SysAllocString"}},
         .result = E_OUTOFMEMORY,
         .records = {InQuery(Failure("SysAllocString", E_OUTOFMEMORY)),
                     InAdd(Failure("WindowsFirewallAppIsEnabled", E_OUTOFMEMORY))},
         .calls = {"get_AuthorizedApplications", "SysAllocString " + kPathText},
         .entries_after = {}},
        {.label = "FirstCheckStateUnreadable",
         .entries = {kDisabled},
         .faults = {{.call = "get_Enabled", .code = E_FAIL}},
         .result = E_FAIL,
         .records = {InQuery(Failure("get_Enabled", E_FAIL)),
                     InAdd(Failure("WindowsFirewallAppIsEnabled", E_FAIL))},
         .calls = kCheck,
         .entries_after = {kDisabled}},
        {.label = "ListDeniedForAdding",
         .entries = {},
         .faults =
             {{.call = "get_AuthorizedApplications", .occurrence = 2, .code = E_ACCESSDENIED}},
         .result = E_ACCESSDENIED,
         .records = {InAdd(Failure("get_AuthorizedApplications", E_ACCESSDENIED))},
         .calls = Join({kLookup, {"get_AuthorizedApplications"}}),
         .entries_after = {}},
        {.label = "ApplicationNotRegistered",
         .entries = {},
         .faults = {{.call = "CoCreateInstance", .code = REGDB_E_CLASSNOTREG}},
         .result = REGDB_E_CLASSNOTREG,
         .records = {InAdd(Failure("CoCreateInstance", REGDB_E_CLASSNOTREG))},
         .calls = Join({kLookup,
                        {"get_AuthorizedApplications",
                         "CoCreateInstance NetFwAuthorizedApplication"}}),
         .entries_after = {}},
        {.label = "ApplicationCreatedWithoutObject",
         .entries = {},
         .faults = {{.call = "CoCreateInstance", .code = S_OK, .no_object = true}},
         .result = E_POINTER,
         .records = {InAdd(Failure("CoCreateInstance", E_POINTER))},
         .calls = Join({kLookup,
                        {"get_AuthorizedApplications",
                         "CoCreateInstance NetFwAuthorizedApplication"}}),
         .entries_after = {}},
        {.label = "PathNotAllocated",
         .entries = {},
         .faults = {{.call = "SysAllocString", .occurrence = 2}},
         .result = E_OUTOFMEMORY,
         .records = {InAdd(Failure("SysAllocString", E_OUTOFMEMORY))},
         .calls = Join({kLookup,
                        {"get_AuthorizedApplications",
                         "CoCreateInstance NetFwAuthorizedApplication",
                         "SysAllocString " + kPathText}}),
         .entries_after = {}},
        {.label = "PathRefused",
         .entries = {},
         .faults = {{.call = "put_ProcessImageFileName", .code = E_INVALIDARG}},
         .result = E_INVALIDARG,
         .records = {InAdd(Failure("put_ProcessImageFileName", E_INVALIDARG))},
         .calls = Join({kLookup,
                        {"get_AuthorizedApplications",
                         "CoCreateInstance NetFwAuthorizedApplication",
                         "SysAllocString " + kPathText, "put_ProcessImageFileName " + kPathText}}),
         .entries_after = {}},
        {.label = "NameNotAllocated",
         .entries = {},
         .faults = {{.call = "SysAllocString", .occurrence = 3}},
         .result = E_OUTOFMEMORY,
         .records = {InAdd(Failure("SysAllocString", E_OUTOFMEMORY))},
         .calls = Join({kLookup,
                        {"get_AuthorizedApplications",
                         "CoCreateInstance NetFwAuthorizedApplication",
                         "SysAllocString " + kPathText, "put_ProcessImageFileName " + kPathText,
                         "SysAllocString " + kName}}),
         .entries_after = {}},
        {.label = "EmptyName",
         .entries = {},
         .faults = {},
         .name = "",
         .result = E_OUTOFMEMORY,
         .records = {InAdd(Failure("SysAllocString", E_OUTOFMEMORY))},
         .calls = kUpToEmptyName,
         .entries_after = {}},
        {.label = "NameNotUtf8",
         .entries = {},
         .faults = {},
         .name = "Corvanta \xff\xfe",
         .result = E_OUTOFMEMORY,
         .records = {InAdd(Failure("SysAllocString", E_OUTOFMEMORY))},
         .calls = kUpToEmptyName,
         .entries_after = {}},
        {.label = "NameRefused",
         .entries = {},
         .faults = {{.call = "put_Name", .code = E_INVALIDARG}},
         .result = E_INVALIDARG,
         .records = {InAdd(Failure("put_Name", E_INVALIDARG))},
         .calls = Join({kLookup, Strings(kAddition.begin(), kAddition.end() - 1)}),
         .entries_after = {}},
        {.label = "AddDenied",
         .entries = {kOther},
         .faults = {{.call = "Add", .code = E_ACCESSDENIED}},
         .result = E_ACCESSDENIED,
         .records = {InAdd(Failure("Add", E_ACCESSDENIED))},
         .calls = Join({kLookup, kAddition}),
         .entries_after = {kOther}},
        {.label = "RecheckFails",
         .entries = {},
         .faults = {{.call = "get_AuthorizedApplications", .occurrence = 3, .code = E_FAIL}},
         .result = E_FAIL,
         .records = {InQuery(Failure("get_AuthorizedApplications", E_FAIL)),
                     InAdd(Failure("WindowsFirewallAppIsEnabled", E_FAIL))},
         .calls = Join({kLookup, kAddition, {"get_AuthorizedApplications"}}),
         .entries_after = {kAdded}},
        {.label = "NameBeyondAscii",
         .entries = {},
         .faults = {},
         .name = "Corvanta Cli\xc3\xa9nt \xe2\x9c\x93",
         .result = S_OK,
         .records = {},
         .calls = Join({kLookup,
                        {"get_AuthorizedApplications",
                         "CoCreateInstance NetFwAuthorizedApplication",
                         "SysAllocString " + kPathText, "put_ProcessImageFileName " + kPathText,
                         "SysAllocString Corvanta Cli\xc3\xa9nt \xe2\x9c\x93",
                         "put_Name Corvanta Cli\xc3\xa9nt \xe2\x9c\x93", "Add " + kPathText},
                        kCheck}),
         .entries_after = {{kPath, L"Corvanta Cli\u00e9nt \u2713", VARIANT_TRUE}}},
    }),
    Label<AddCase>);

// The path reaches the firewall as the system's UTF-16 text, unconverted: also a name that no code
// page holds, and one that is not even valid UTF-16 (an unpaired surrogate, which Windows allows
// in file names).
TEST_F(ManagerTest, PathsReachTheFirewallUnchanged) {
  // In the second path the escape \xD800 ends at the "y" only because that is not a hexadecimal
  // digit; a letter from a to f there would become part of the number. The lone surrogate would be
  // lost or replaced in a conversion to UTF-8 and back.
  const std::wstring paths[] = {L"C:\\Users\\\u674e\u96f7\\Corvanta\\Corvanta Updater.exe",
                                L"C:\\Users\\x\xD800y\\Corvanta Updater.exe"};
  WindowsFirewallManager manager;
  ASSERT_EQ(manager.init(), S_OK);
  // One init serves both additions, as the manager keeps its profile between calls.
  for (const std::wstring& path : paths)
    EXPECT_EQ(manager.addApp(path, kName), S_OK);
  // Compares the wide text itself, so a path altered on its way shows up here. The second addition
  // must also leave the first entry in place, because the paths differ.
  EXPECT_EQ(firewall_.entries(),
            (Entries{{paths[0], kWideName, VARIANT_TRUE}, {paths[1], kWideName, VARIANT_TRUE}}));
  bool enabled = false;
  // The lookup has to pass the odd path on as unchanged as the addition did, or it would not find
  // the entry and would answer false.
  EXPECT_EQ(manager.isAppEnabled(paths[1], enabled), S_OK);
  EXPECT_TRUE(enabled);
  // No records also means that the check at the end of each addApp found its new entry enabled,
  // since a disabled one would have been logged.
  EXPECT_EQ(SummarizeRecords(log_.take()), Strings{});
}

}  // namespace
