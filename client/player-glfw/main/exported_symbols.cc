#include <cstdint>

// Hybrid-graphics drivers look for these in the executable and then run it on the discrete GPU:
// in its export table on Windows, in its dynamic symbol table (exported_symbols.list) on Linux.
#if defined(_WIN32)
#define EXECUTABLE_EXPORT __declspec(dllexport)
#else
#define EXECUTABLE_EXPORT __attribute__((visibility("default"), used))
#endif

extern "C" {
EXECUTABLE_EXPORT uint32_t NvOptimusEnablement = 1;
EXECUTABLE_EXPORT uint32_t AmdPowerXpressRequestHighPerformance = 1;
}
