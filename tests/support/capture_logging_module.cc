// A logging module for tests: keeps every pushed record and title in memory. LogCapture reads and
// clears them through CaptureTakeRecords. Free-threaded.

#include <mutex>
#include <string>
#include <vector>

#include "modules/module_export.h"

namespace {
std::mutex records_mutex;
std::vector<std::string> records;
}  // namespace

extern "C" {

MODULE_EXPORT void LOGAPIPush(const char* text) {
  std::lock_guard<std::mutex> lock(records_mutex);
  records.emplace_back(text);
}

MODULE_EXPORT void LOGAPIPrintTitle(const char* text) {
  std::lock_guard<std::mutex> lock(records_mutex);
  records.emplace_back(std::string("TITLE:") + text);
}

MODULE_EXPORT void LOGAPIFlushAll() {}
MODULE_EXPORT void LOGAPIAbort() {}

// Moves the kept records into `out` (a std::vector<std::string>*).
MODULE_EXPORT void CaptureTakeRecords(void* out) {
  std::lock_guard<std::mutex> lock(records_mutex);
  auto* target = static_cast<std::vector<std::string>*>(out);
  target->insert(target->end(), records.begin(), records.end());
  records.clear();
}

}  // extern "C"
