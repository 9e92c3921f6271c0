// The reference collector module. CAPIInitilizeGlobal fills slots 1 (begin section) and 2 (end
// section) of the caller's seven-slot table. When the module is unloaded it writes its statistics
// as JSON to the file named by CORVANTA_COLLECTOR_REPORT; without that variable it writes nothing.
// The section functions may be called from any thread.

#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "section_statistics.h"

namespace {

uint64_t NowMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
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

extern "C" __attribute__((visibility("default"))) void CAPIInitilizeGlobal(void** table) {
  if (!table)
    return;
  // Constructed after the statistics' first use below, so destroyed (and written) before them.
  Statistics();
  static ReportWriter writer;
  table[1] = reinterpret_cast<void*>(&BeginSection);
  table[2] = reinterpret_cast<void*>(&EndSection);
}
