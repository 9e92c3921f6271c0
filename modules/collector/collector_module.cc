// The reference collector module. CAPIInitilizeGlobal fills slots 1 (begin section) and 2 (end
// section) of the caller's seven-slot table. When the module is unloaded it writes its statistics
// as JSON to the file named by CORVANTA_COLLECTOR_REPORT; without that variable it writes nothing.
// The section functions may be called from any thread.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "section_statistics.h"
#include "modules/module_export.h"

namespace {

// Monotonic: CLOCK_MONOTONIC on Linux, the performance counter on Windows.
uint64_t NowMicroseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

collector::SectionStatistics& Statistics() {
  static collector::SectionStatistics statistics;
  return statistics;
}

void BeginSection(const char* name) {
  if (name)
    Statistics().begin(name, NowMicroseconds());
}

void EndSection(const char* name) {
  if (name)
    Statistics().end(name, NowMicroseconds());
}

// Runs when the module is unloaded (or at process exit while it is still loaded).
struct ReportWriter {
  ~ReportWriter() {
    const char* path = std::getenv("CORVANTA_COLLECTOR_REPORT");
    if (!path || !*path)
      return;
    std::ofstream out(path, std::ios::trunc);
    out << Statistics().report();
  }
};

}  // namespace

extern "C" MODULE_EXPORT void CAPIInitilizeGlobal(void** table) {
  if (!table)
    return;
  // Constructed after the statistics' first use below, so destroyed (and written) before them.
  Statistics();
  static ReportWriter writer;
  table[1] = reinterpret_cast<void*>(&BeginSection);
  table[2] = reinterpret_cast<void*>(&EndSection);
}
