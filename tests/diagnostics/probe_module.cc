// A module that tells which copy of it was loaded.

#include "modules/module_export.h"

extern "C" MODULE_EXPORT const char* ProbeWhere() {
  return PROBE_WHERE;
}
