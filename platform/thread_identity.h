#ifndef PLATFORM_THREAD_IDENTITY_H_
#define PLATFORM_THREAD_IDENTITY_H_

#include <cstdint>
#include <string>

namespace platform {

// The kernel's id of the calling thread (what `ps -L` shows). Any thread.
uint32_t CurrentThreadId();

// Names the calling thread for debuggers and `ps`; the kernel keeps at most 15 bytes, so a longer
// name is cut. Only the calling thread can be named this way.
void SetCurrentThreadName(const std::string& name);

// The calling thread's name as the kernel has it. Any thread.
std::string CurrentThreadName();

}  // namespace platform

#endif  // PLATFORM_THREAD_IDENTITY_H_
