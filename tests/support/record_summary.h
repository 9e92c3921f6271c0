#ifndef TESTS_SUPPORT_RECORD_SUMMARY_H_
#define TESTS_SUPPORT_RECORD_SUMMARY_H_

#include <string>
#include <vector>

// Log records shortened to "<kind> <function>: <message>", such as
// "E OpenFirewall: WindowsFirewallManager failed: -2147023143", so that a test can compare the
// whole sequence of records at once.
std::vector<std::string> SummarizeRecords(const std::vector<std::string>& records);

#endif  // TESTS_SUPPORT_RECORD_SUMMARY_H_
