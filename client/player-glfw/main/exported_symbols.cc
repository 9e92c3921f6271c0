#include <cstdint>

// Hybrid-graphics drivers look for these in the executable and then run it on the discrete GPU.
extern "C" {
__attribute__((visibility("default"), used)) uint32_t NvOptimusEnablement = 1;
__attribute__((visibility("default"), used)) uint32_t AmdPowerXpressRequestHighPerformance = 1;
}
