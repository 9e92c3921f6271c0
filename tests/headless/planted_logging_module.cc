// A logging module planted where the updater must never load one from (beside the program, as in
// a downloads folder, or in a folder of the system's search path): its load and every call it
// gets append a line to the file $CORVANTA_PLANTED_MARKER.

#include <cstdio>
#include <cstdlib>

#include "modules/module_export.h"

namespace {

void Mark(const char* what) {
  const char* marker = std::getenv("CORVANTA_PLANTED_MARKER");
  if (!marker || !*marker)
    return;
  if (std::FILE* file = std::fopen(marker, "ab")) {
    std::fprintf(file, "%s\n", what);
    std::fclose(file);
  }
}

// Made when the module is loaded, before any export is called.
struct MarkLoad {
  MarkLoad() { Mark("loaded"); }
} mark_load;

}  // namespace

extern "C" {

MODULE_EXPORT void LOGAPIPush(const char*) {
  Mark("push");
}

MODULE_EXPORT void LOGAPIPrintTitle(const char*) {
  Mark("title");
}

}  // extern "C"
