/*
 * Condenses raw log lines to their kind, function and message, giving one entry for each record in
 * the same order; a record without a recognizable header passes through whole.
 */
#include "tests/support/record_summary.h"

#include <boost/algorithm/string/trim.hpp>

#include "tests/support/log_capture.h"

std::vector<std::string> SummarizeRecords(const std::vector<std::string>& records) {
  std::vector<std::string> summary;
  for (const std::string& record : records) {
    // "[E][ 9f4,   OpenFirewall, 316]: message", possibly after a timestamp.
    const size_t open = record.find('[');
    const size_t header_end = record.find("]: ");
    if (open == std::string::npos || header_end == std::string::npos) {
      summary.push_back(record);
      continue;
    }
    const std::string header = record.substr(open, header_end - open);
    // In "[E][ 9f4,   OpenFirewall, 316" the text between the first and last comma is "
    // OpenFirewall", hence the trim.
    const size_t first_comma = header.find(',');
    const size_t last_comma = header.rfind(',');
    std::string function = header.substr(first_comma + 1, last_comma - first_comma - 1);
    boost::algorithm::trim(function);
    summary.push_back(header.substr(1, 1) + " " + function + ": " + RecordMessage(record));
  }
  return summary;
}
