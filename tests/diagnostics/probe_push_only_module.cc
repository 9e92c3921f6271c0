// A logging module that exports LOGAPIPush but not LOGAPIPrintTitle.
#include <string>
#include <vector>

namespace {
std::vector<std::string> pushed;
}

extern "C" {
__attribute__((visibility("default"))) void LOGAPIPush(const char* text) {
  pushed.emplace_back(text);
}
__attribute__((visibility("default"))) size_t ProbePushedCount() {
  return pushed.size();
}
__attribute__((visibility("default"))) const char* ProbePushed(size_t index) {
  return pushed[index].c_str();
}
}
