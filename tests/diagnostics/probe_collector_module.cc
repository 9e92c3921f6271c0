// A collector for the loader tests: fills the begin and end slots unless PROBE_COLLECTOR_EMPTY is
// set, and keeps every mark as "begin:<name>" or "end:<name>".
#include <cstdlib>
#include <string>
#include <vector>

#include "modules/module_export.h"

namespace {
std::vector<std::string> marks;
int initializations = 0;
void Begin(const char* name) {
  marks.push_back(std::string("begin:") + name);
}
void End(const char* name) {
  marks.push_back(std::string("end:") + name);
}
}  // namespace

extern "C" {
MODULE_EXPORT void CAPIInitilizeGlobal(void** table) {
  ++initializations;
  if (std::getenv("PROBE_COLLECTOR_EMPTY"))
    return;
  table[1] = reinterpret_cast<void*>(&Begin);
  table[2] = reinterpret_cast<void*>(&End);
}
MODULE_EXPORT int ProbeInitializations() {
  return initializations;
}
MODULE_EXPORT size_t ProbeMarkCount() {
  return marks.size();
}
MODULE_EXPORT const char* ProbeMark(size_t index) {
  return marks[index].c_str();
}
}
