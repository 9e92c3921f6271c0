#ifndef MODULES_COLLECTOR_SECTION_STATISTICS_H_
#define MODULES_COLLECTOR_SECTION_STATISTICS_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace collector {

// Per section name: how often it began, how long each ran (begin to end) and the time between
// consecutive begins, in microseconds. Any thread; one lock around everything.
class SectionStatistics {
 public:
  void begin(const std::string& name, uint64_t nowMicroseconds);
  void end(const std::string& name, uint64_t nowMicroseconds);

  // A JSON document: {"sections": {"<name>": {"count": n, "duration_us": {...},
  // "interval_us": {...}}}} with count, min, median, p90, p99, max and mean of each distribution.
  std::string report() const;

 private:
  struct Section {
    uint64_t count = 0;
    std::optional<uint64_t> lastBegin;
    std::optional<uint64_t> openBegin;
    std::vector<uint64_t> durations;
    std::vector<uint64_t> intervals;
  };

  // The module's only lock; it calls out to nothing while holding it.
  mutable std::mutex lock_;
  std::map<std::string, Section> sections_;
};

}  // namespace collector

#endif  // MODULES_COLLECTOR_SECTION_STATISTICS_H_
