#ifndef PLATFORM_HUGE_PAGES_H_
#define PLATFORM_HUGE_PAGES_H_

#include <cstddef>

namespace platform {

// Asks the system to back the whole pages of [data, data + size) with huge pages when they are
// first touched, so that filling a large buffer costs one page fault per huge page instead of one
// per small page. Only a hint: ignored where the system has no such pages or has them switched
// off. For large buffers that will be written through; any thread.
void AdviseHugePages(void* data, size_t size);

}  // namespace platform

#endif  // PLATFORM_HUGE_PAGES_H_
