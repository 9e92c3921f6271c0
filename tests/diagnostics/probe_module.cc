// A module that tells which copy of it was loaded.
extern "C" __attribute__((visibility("default"))) const char* ProbeWhere() {
  return PROBE_WHERE;
}
