/*
 * Collects the timing of named sections and reports it as JSON. begin and end look up a section by
 * name and add to its lists of intervals and durations, and report sorts copies of those lists to
 * print the distributions. One mutex guards all of it, so a report sees no half-made update.
 */
#include "section_statistics.h"

#include <algorithm>
#include <sstream>

namespace collector {

namespace {

void AppendDistribution(std::ostringstream& out, std::vector<uint64_t> values) {
  out << "{\"count\": " << values.size();
  if (!values.empty()) {
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
      // Picks the nearest rank without interpolating: for 10, 20, 30, 40 the median is index 2,
      // giving 30.
      return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
    };
    long double sum = 0;
    for (uint64_t v : values)
      sum += v;
    out << ", \"min\": " << values.front() << ", \"median\": " << at(0.5)
        << ", \"p90\": " << at(0.9) << ", \"p99\": " << at(0.99) << ", \"max\": " << values.back()
        << ", \"mean\": " << static_cast<double>(sum / values.size());
  }
  out << "}";
}

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      quoted += '\\';
    // Control characters are dropped rather than escaped, since JSON forbids them raw in strings.
    if (static_cast<unsigned char>(c) < 0x20)
      continue;
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

void SectionStatistics::begin(const std::string& name, uint64_t now) {
  std::lock_guard<std::mutex> lock(lock_);
  Section& section = sections_[name];
  ++section.count;
  // Intervals run from begin to begin: calls at 100 and 250 record 150. The first begin has none.
  if (section.lastBegin)
    section.intervals.push_back(now - *section.lastBegin);
  section.lastBegin = now;
  // A second begin before the end replaces the open one, so the duration counts from the latest
  // begin.
  section.openBegin = now;
}

void SectionStatistics::end(const std::string& name, uint64_t now) {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = sections_.find(name);
  // An end without its begin has no duration to record.
  if (it == sections_.end() || !it->second.openBegin)
    return;
  it->second.durations.push_back(now - *it->second.openBegin);
  it->second.openBegin.reset();
}

std::string SectionStatistics::report() const {
  std::lock_guard<std::mutex> lock(lock_);
  std::ostringstream out;
  out << "{\"sections\": {";
  bool first = true;
  for (const auto& [name, section] : sections_) {
    out << (first ? "" : ", ") << JsonString(name) << ": {\"count\": " << section.count
        << ", \"duration_us\": ";
    AppendDistribution(out, section.durations);
    out << ", \"interval_us\": ";
    AppendDistribution(out, section.intervals);
    out << "}";
    first = false;
  }
  out << "}}\n";
  return out.str();
}

}  // namespace collector
