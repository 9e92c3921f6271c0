// A logging module that exports LOGAPIPush but not LOGAPIPrintTitle.
#include <string>
#include <vector>

#include "modules/module_export.h"

namespace {
std::vector<std::string> pushed;
}

extern "C" {
MODULE_EXPORT void LOGAPIPush(const char* text) {
  pushed.emplace_back(text);
}
MODULE_EXPORT size_t ProbePushedCount() {
  return pushed.size();
}
MODULE_EXPORT const char* ProbePushed(size_t index) {
  return pushed[index].c_str();
}
}
