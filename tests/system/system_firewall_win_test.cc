// CheckFirewall and OpenFirewall against the system's own firewall objects. What these answer is
// the system's business: Windows asks its firewall service (and refuses additions without
// administrator rights); Wine 8.0 hands out fresh objects for every call, finds an entry for any
// path, reports every entry disabled and accepts Add without keeping anything, so there the check
// says "not enabled" and the addition logs that the exceptions stay disabled. The tests print what
// happened and check only what must hold for any firewall that answers consistently.

#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "system/com_initializer.h"
#include "system/firewall.h"
#include "tests/support/log_capture.h"
#include "tests/support/record_summary.h"

namespace {

using Strings = std::vector<std::string>;

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

void Show(const std::string& what, HRESULT result, const Strings& records) {
  std::cout << "[ system   ] " << what << ": " << result << "\n";
  for (const std::string& record : records)
    std::cout << "[ system   ]   " << record << "\n";
}

class SystemFirewallTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(com_.init())); }

  COMInitializer com_;
  LogCapture log_;
};

// A check logs nothing when it succeeds; when it fails, the manager's failing step and then one
// CheckFirewall record with the same code.
TEST_F(SystemFirewallTest, CheckFirewallAnswersOrSaysWhichStepFailed) {
  bool enabled = true;
  const HRESULT result = CheckFirewall(enabled);
  const Strings records = SummarizeRecords(log_.take());
  Show("CheckFirewall (enabled " + std::to_string(enabled) + ")", result, records);
  if (SUCCEEDED(result)) {
    EXPECT_EQ(records, Strings{});
    return;
  }
  EXPECT_FALSE(enabled);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].rfind("E CheckFirewall: ", 0), 0u) << records[1];
  EXPECT_NE(records[1].find(" failed: " + std::to_string(result)), std::string::npos) << records[1];
}

// After OpenFirewall, a check finds both exceptions enabled exactly when the addition reported
// neither a failure nor an exception left disabled. Skipped outside Wine: on Windows, run with
// administrator rights, it would change the machine's firewall.
TEST_F(SystemFirewallTest, OpenFirewallThenCheckFirewallAgree) {
  if (!UnderWine())
    GTEST_SKIP() << "adds real firewall exceptions; runs only under Wine";
  const HRESULT opened = OpenFirewall();
  const Strings open_records = SummarizeRecords(log_.take());
  Show("OpenFirewall", opened, open_records);

  bool enabled = false;
  const HRESULT checked = CheckFirewall(enabled);
  const Strings check_records = SummarizeRecords(log_.take());
  Show("CheckFirewall after it (enabled " + std::to_string(enabled) + ")", checked, check_records);

  EXPECT_EQ(enabled, SUCCEEDED(opened) && open_records.empty());
}

}  // namespace
